/*
 * Checks the small console helpers: clearing the screen with its pending pause, prompts,
 * durations, line drawing, colours and beeps, and apart from these the rounding and splitting of
 * numbers. Most tests queue keys or write to the console and then read back rows, attributes and
 * the cursor position from the simulated screen. The pending pause is state that one call arms and
 * a later clear answers or drops, so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "platform/console.h"
#include "settings/settings.h"
#include "ui/console_helpers.h"
#include "ui/field_entry.h"
#include "ui/manipulators.h"
#include "ui/numeric.h"
#include "support/test_platform.h"

namespace zel {
namespace {

class ConsoleHelpersTest : public test::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    // Drops any pause an earlier test left armed without waiting for a key, so each test starts
    // with none pending.
    clear_screen(ClearMode::DropPause);
    forget_pushed_key();
  }
  void TearDown() override {
    settings = nullptr;
    PlatformTest::TearDown();
  }
};

TEST_F(ConsoleHelpersTest, PendingPauseStopsOnceAtTheNextClear) {
  // The second key comes a second later, so it is not yet there to be flushed when the pause takes
  // 'a'. One key left then shows that exactly one stop was made.
  type("a @+1s b");
  con() << "first message";
  hit_any_key(PauseMode::Arm);
  // Arming twice still gives a single stop.
  hit_any_key(PauseMode::Arm);
  EXPECT_TRUE(pending_pause());
  clear_screen(ClearMode::Page);  // stops for 'a'
  EXPECT_FALSE(pending_pause());
  EXPECT_EQ(keys().keys_left(), 1u);
  EXPECT_EQ(row(1), "");
  clear_screen(ClearMode::Start);  // nothing pending: no stop
  EXPECT_EQ(keys().keys_left(), 1u);

  // Mode 2 arms, 3 and 4 drop without a stop.
  clear_screen(ClearMode::ArmPause);
  EXPECT_TRUE(pending_pause());
  clear_screen(ClearMode::DropPause);
  EXPECT_FALSE(pending_pause());
  clear_screen(ClearMode::ArmPause);
  clear_screen(ClearMode::Wipe);
  EXPECT_FALSE(pending_pause());
  EXPECT_EQ(keys().keys_left(), 1u);
}

TEST_F(ConsoleHelpersTest, ClearScreenResetsWindowAndAttribute) {
  con().window(10, 10, 20, 12);
  // Lands at column 10, row 10 of the screen, the window's corner. After the clear, 'y' must
  // appear in column 1, row 1 with the normal attribute, which shows that both window and colour
  // were reset.
  con() << set_attr(0x1E) << "x";
  clear_screen(ClearMode::Wipe);
  con() << "y";
  EXPECT_EQ(row(1), "y");
  EXPECT_EQ(platform().screen.attr_at(1, 1), NORMAL_ATTR);
  EXPECT_EQ(platform().screen.attr_at(10, 10), NORMAL_ATTR);
}

TEST_F(ConsoleHelpersTest, HitAnyKeyNowPromptsReadsLowerCaseAndErasesThePrompt) {
  type("Q R @+1s");  // R arrives with Q and is flushed
  con() << "\nsome text\n";
  EXPECT_EQ(hit_any_key(PauseMode::Now), 'q');
  EXPECT_EQ(keys().keys_left(), 0u);
  // The leading line break puts the text in row 2 and the prompt in row 3. Erasing it leaves that
  // row blank with the cursor back in column 1.
  EXPECT_EQ(row(3), "");
  EXPECT_EQ(con().where_x(), 1);
  EXPECT_EQ(con().where_y(), 3);
}

TEST_F(ConsoleHelpersTest, BadModesAreInternalErrors) {
  // The valid modes are 0 to 4, so these are the nearest values outside on either side.
  for (int mode : {-1, 5}) {
    standard_error_copy().clear();
    try {
      clear_screen(static_cast<ClearMode>(mode));
      FAIL() << "clear_screen(" << mode << ") returned";
    } catch (const ProgramExited& e) {
      EXPECT_EQ(e.status, EXIT_INTERNAL);
    }
    // Searching backwards from position 0 makes this a test of the prefix, which leaves the line
    // number after it open.
    EXPECT_EQ(standard_error_copy().rfind("Assertion failed: 0, file MISC, line ", 0), 0u)
        << standard_error_copy();
  }
  EXPECT_THROW(hit_any_key(static_cast<PauseMode>(2)), ProgramExited);
}

TEST_F(ConsoleHelpersTest, AskYesNo) {
  struct Case {
    // The answer that Enter stands for. With 0 Enter is ignored, so the last case goes on to read
    // 'y'.
    int enter_key;
    const char* keys;
    // Esc gives 27 whatever Enter stands for, and a blank is shown in place of a letter.
    int answer;
    const char* shown;
  } cases[] = {
      {'n', "<Enter>", 'n', "n."},
      {'y', "<Enter>", 'y', "y."},
      {'n', "<Esc>", 27, " ."},
      {'n', "Y", 'y', "y."},
      {'y', "N", 'n', "n."},
      {'y', "x 1 <F1> n", 'n', "n."},
      {0, "<Enter> y", 'y', "y."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    clear_screen(ClearMode::Wipe);
    hit_any_key(PauseMode::Arm);  // the question itself is the stop
    type(c.keys);
    EXPECT_EQ(ask_yes_no(c.enter_key), c.answer);
    EXPECT_FALSE(pending_pause());
    EXPECT_EQ(row(1), c.shown);
    EXPECT_EQ(con().where_y(), 2);
  }
}

TEST_F(ConsoleHelpersTest, Durations) {
  struct Case {
    std::int32_t seconds;
    // Two units, or three in the long form, with a colon before the last one marking a negative
    // value. 3725 s is 1 h 2 min 5 s, so it shows "01h 02m" and "01h 02m 05s". 27 hours still
    // count as hours, while 259200 s shows as 3 days. 99 days and the 32-bit limits show only a
    // bare count of days: 2147483647 / 86400 gives 24855.
    const char* shown;
    const char* shown_long;
  } cases[] = {
      {0, "00m 00s", "    00m 00s"},
      {65, "01m 05s", "    01m 05s"},
      {-65, "01m:05s", "    01m:05s"},
      {3600, "01h 00m", "01h 00m 00s"},
      {3725, "01h 02m", "01h 02m 05s"},
      {-3725, "01h:02m", "01h 02m:05s"},
      {27 * 3600 + 5 * 60 + 7, "27h 05m", "27h 05m 07s"},
      {259200, "03d 00h", "03d 00h 00m"},
      {5 * 86400 + 13 * 3600 + 7 * 60, "05d 13h", "05d 13h 07m"},
      {-(5 * 86400 + 13 * 3600 + 7 * 60), "05d:13h", "05d 13h:07m"},
      {99 * 86400, "     99", "         99"},
      {INT32_MAX, "  24855", "      24855"},
      {INT32_MIN, "  24855", "      24855"},
  };
  for (const auto& c : cases) {
    std::ostringstream a, b;
    // The bar closes the field, so missing or extra blanks at its end would show up in the
    // comparison.
    a << duration(c.seconds) << '|';
    b << duration_long(c.seconds) << '|';
    EXPECT_EQ(a.str(), std::string(c.shown) + "|") << c.seconds;
    EXPECT_EQ(b.str(), std::string(c.shown_long) + "|") << c.seconds;
    // The fill is a blank again afterwards.
    a << std::setw(3) << 1;
    // A zero fill left over from the durations would give "001" here.
    EXPECT_EQ(a.str().substr(a.str().size() - 3), "  1");
  }
}

TEST_F(ConsoleHelpersTest, BoxesLinesDotsAndKeys) {
  // The arguments run left, right, top, bottom. Equal rows give a horizontal line from column 10
  // to 20, equal columns a vertical one from row 5 to 8, and only the third call draws corners.
  con() << draw_box(10, 20, 5, 5) << draw_box(30, 30, 5, 8) << draw_box(40, 45, 2, 4);
  EXPECT_EQ(row(5).substr(9), "───────────         │");
  EXPECT_EQ(row(8), std::string(29, ' ') + "│");
  EXPECT_EQ(row(2).substr(39), "┌────┐");
  EXPECT_EQ(row(3).substr(39), "│    │");
  EXPECT_EQ(row(4).substr(39), "└────┘");

  clear_screen(ClearMode::Wipe);
  // Dots fill columns 3 to 9, column 10 stays blank and 'x' follows in column 11. With the target
  // at column 1 only the blank is written.
  con() << "ab" << dot_leader(10) << "x\n" << dot_leader(1) << "y\n";
  EXPECT_EQ(row(1), "ab....... x");
  EXPECT_EQ(row(2), " y");
  con() << set_xy(1, 5) << dot_leader(500) << "z";  // never reached: stops at the wrap

  clear_screen(ClearMode::Wipe);
  con() << option_key('a') << "Alpha";
  EXPECT_EQ(row(1), "  a. Alpha");
  // 0x08 is the intensity bit: the key letter is bright, the full stop after it normal.
  EXPECT_EQ(platform().screen.attr_at(3, 1), NORMAL_ATTR | 0x08);
  EXPECT_EQ(platform().screen.attr_at(4, 1), NORMAL_ATTR);

  clear_screen(ClearMode::Wipe);
  menu_line("Help\n");
  EXPECT_EQ(row(1), "   Help");
  EXPECT_EQ(platform().screen.attr_at(4, 1), NORMAL_ATTR | 0x08);
  EXPECT_EQ(platform().screen.attr_at(5, 1), NORMAL_ATTR);
  EXPECT_EQ(con().where_y(), 2);
}

TEST_F(ConsoleHelpersTest, InColourIsSilentInBlackAndWhite) {
  con() << in_colour(12) << "c";
  set_colour_mode(false);
  con() << in_colour(9) << "m";
  EXPECT_EQ(platform().screen.attr_at(1, 1), 12);
  EXPECT_EQ(platform().screen.attr_at(2, 1), 12);  // unchanged by the silent one
  clear_screen(ClearMode::Wipe);
  con() << in_colour(10) << "m";
  EXPECT_EQ(platform().screen.attr_at(1, 1), NORMAL_ATTR);
}

TEST_F(ConsoleHelpersTest, Beeps) {
  beep_warning();
  beep_error();
  const auto& tones = recorded_speaker().tones();
  ASSERT_EQ(tones.size(), 2u);
  EXPECT_EQ(tones[0].hz, 4400u);
  // Lengths are in microseconds: one second here and 150 ms for the error tone, each within a
  // millisecond.
  EXPECT_NEAR(static_cast<double>(tones[0].length), 1e6, 1e3);
  EXPECT_EQ(tones[1].hz, 100u);
  EXPECT_NEAR(static_cast<double>(tones[1].length), 150e3, 1e3);
}

TEST(NumericTest, RoundingMinimumMaximumAndSplit) {
  // Halves are rounded away from zero on both sides.
  EXPECT_EQ(round_to_long(2.5f), 3);
  EXPECT_EQ(round_to_long(-2.5f), -3);
  EXPECT_EQ(round_to_long(0.0f), 0);
  EXPECT_EQ(round_to_long(2.49f), 2);
  EXPECT_EQ(round_to_long(-0.4f), 0);
  // Values beyond 32 bits stop at the limits, where a plain conversion from float would be
  // undefined.
  EXPECT_EQ(round_to_long(1e20f), INT32_MAX);
  EXPECT_EQ(round_to_long(-1e20f), INT32_MIN);

  EXPECT_EQ(maximum(std::int16_t{-3}, std::int16_t{2}), 2);
  EXPECT_EQ(minimum(std::uint16_t{65535}, std::uint16_t{1}), 1);
  EXPECT_EQ(maximum(std::uint32_t{4000000000u}, std::uint32_t{1}), 4000000000u);
  EXPECT_EQ(minimum(std::int32_t{-70000}, std::int32_t{5}), -70000);
  EXPECT_EQ(maximum(1.5f, -2.0f), 1.5f);
  EXPECT_EQ(minimum(1.5f, -2.0f), -2.0f);

  std::uint32_t h = 0;
  std::uint16_t m = 0, s = 0;
  split_seconds(3725, h, m, s);
  EXPECT_EQ(h, 1u);
  EXPECT_EQ(m, 2u);
  EXPECT_EQ(s, 5u);
  // 4294967295 / 3600 is 1193046 whole hours, so the hours need the 32-bit variable.
  split_seconds(4294967295u, h, m, s);
  EXPECT_EQ(h, 1193046u);  // wider than 16 bits
}

}  // namespace
}  // namespace zel
