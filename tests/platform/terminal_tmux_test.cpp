// The terminal renderer and key source in a real terminal: this test
// program runs itself in tmux, in the demo below, and the tests read the
// pane.
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "platform/console.h"
#include "platform/exit.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/terminal.h"
#include "support/tmux_session.h"

namespace zel {
namespace {

constexpr std::uint8_t TITLE_ATTR = 0x1E;  // yellow on blue

void draw_demo_screen() {
  Screen& s = screen();
  s.clear();
  // A frame of CP437 box characters at the top left.
  s.put(1, 1, 218, TITLE_ATTR);
  s.put(20, 1, 191, TITLE_ATTR);
  s.put(1, 3, 192, TITLE_ATTR);
  s.put(20, 3, 217, TITLE_ATTR);
  for (int c = 2; c < 20; ++c) {
    s.put(c, 1, 196, TITLE_ATTR);
    s.put(c, 3, 196, TITLE_ATTR);
    s.put(c, 2, ' ', TITLE_ATTR);
  }
  s.put(1, 2, 179, TITLE_ATTR);
  s.put(20, 2, 179, TITLE_ATTR);
  s.put(SCREEN_COLS, SCREEN_ROWS, '#', NORMAL_ATTR);  // the bottom right cell
  ConsoleStream& c = con();
  c << set_xy(3, 2) << set_attr(TITLE_ATTR) << "Terminal demo";
  c << set_xy(1, 4) << norm_video << "CP437: " << "\xF8 \xEA \xE6 \xB0\xB1\xB2\xDB";
  c << set_xy(30, 4) << set_colour(12 + 128) << "blinking" << norm_video;
  c << set_xy(1, 5) << "Press keys; q ends." << std::flush;
}

// Run only by the tmux tests: draws, shows the code of every key until 'q',
// and ends through the program's exit path.
TEST(TerminalDemo, DISABLED_DrawsAndEchoesKeys) {
  install_signal_handlers();
  set_final_step([] { stop_terminal(); });
  if (!start_terminal()) {
    std::cerr << "no terminal\n";
    std::exit(10);
  }
  draw_demo_screen();
  for (;;) {
    Key k = get_key();
    if (k == key_for_char('q')) break;
    char text[32];
    std::snprintf(text, sizeof text, "key %04X", k);
    con() << set_xy(1, 7) << text << clr_eol << std::flush;
  }
  keep_for_terminal("terminal demo done\n");
  exit_program(EXIT_OK);
}

std::string demo_command() {
  return test::shell_quote(test::own_executable()) +
         " --gtest_also_run_disabled_tests"
         " --gtest_filter=TerminalDemo.DISABLED_DrawsAndEchoesKeys";
}

std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& l : lines) all += l + " ";
  return all;
}

TEST(TerminalTmuxTest, DrawsCp437ColoursAndReadsKeysThenGivesTheTerminalBack) {
  ZEL_REQUIRE_TMUX();
  test::TmuxSession s(demo_command());
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(s.wait_for_text("Press keys")) << s.screen();
  auto lines = s.lines();
  EXPECT_EQ(lines[0], "┌──────────────────┐");
  EXPECT_EQ(lines[1], "│ Terminal demo    │");
  EXPECT_EQ(lines[2], "└──────────────────┘");
  EXPECT_EQ(lines[3], "CP437: ° Ω µ ░▒▓█            blinking");
  EXPECT_EQ(lines[24], std::string(79, ' ') + "#");
  EXPECT_EQ(s.pane_format("#{alternate_on}"), "1");
  // Yellow on blue as 16 colours, the blink bit as blink.
  std::string attrs = s.screen_with_attributes();
  EXPECT_NE(attrs.find("\x1b[93m\x1b[44m┌──"), std::string::npos) << attrs;
  EXPECT_NE(attrs.find("\x1b[5m\x1b[91mblinking"), std::string::npos) << attrs;

  struct KeyCase {
    std::vector<std::string> tmux_keys;
    const char* literal;
    const char* shown;
  } cases[] = {
      {{"F1"}, nullptr, "key 3B00"},     {{"F10"}, nullptr, "key 4400"},
      {{"Up"}, nullptr, "key 4800"},     {{"PageDown"}, nullptr, "key 5100"},
      {{"Home"}, nullptr, "key 4700"},   {{"DC"}, nullptr, "key 5300"},
      {{"Escape"}, nullptr, "key 011B"}, {{"Enter"}, nullptr, "key 1C0D"},
      {{"BSpace"}, nullptr, "key 0E08"}, {{"a"}, nullptr, "key 1E61"},
      {{}, "\xC3\xA9", "key 0082"},      // é typed as UTF-8
      // Raw mode: Ctrl-C and Ctrl-Z are keys, not signals.
      {{"C-c"}, nullptr, "key 2E03"},    {{"C-z"}, nullptr, "key 2C1A"},
      {{"Escape"}, nullptr, "key 011B"},
  };
  for (const auto& c : cases) {
    // A marker key first, so that a key shown twice in a row is seen anew.
    s.send_keys({"Tab"});
    ASSERT_TRUE(s.wait_for_text("key 0F09")) << s.screen();
    if (c.literal)
      s.send_text(c.literal);
    else
      s.send_keys(c.tmux_keys);
    EXPECT_TRUE(s.wait_for_text(c.shown)) << c.shown << "\n" << s.screen();
  }

  s.send_keys({"q"});
  ASSERT_TRUE(s.wait_for_exit()) << s.screen();
  EXPECT_EQ(s.exit_status(), 0) << s.screen();
  EXPECT_TRUE(s.terminal_restored()) << s.pane_format("#{alternate_on} #{cursor_flag}");
  // What had to stay readable is on the shell's screen, in plain colours.
  EXPECT_NE(s.screen().find("terminal demo done"), std::string::npos) << s.screen();
  EXPECT_NE(s.screen_with_attributes().find("\nterminal demo done"), std::string::npos);
}

TEST(TerminalTmuxTest, ATooSmallTerminalGetsANoteUntilItIsBigEnough) {
  ZEL_REQUIRE_TMUX();
  test::TmuxSession::Options small;
  small.cols = 60;
  small.rows = 20;
  test::TmuxSession s(demo_command(), small);
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(s.wait_for_text("zel needs a terminal")) << s.screen();
  EXPECT_NE(joined(s.lines()).find("zel needs a terminal of at least 80 x 25 characters; "
                                   "this one is 60 x 20."),
            std::string::npos)
      << s.screen();
  // Keys typed while the screen cannot be seen do nothing: not even 'q'.
  s.send_keys({"a", "q", "Escape"});
  EXPECT_TRUE(s.wait_for_bell(std::chrono::seconds(2))) << "no bell for the dropped keys";
  // Well past the escape timeout, so that the Esc was read while small too,
  // even on a machine busy enough to hold the program back for a while.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));

  // Bigger than needed: the screen at the top left, nothing beyond it.
  s.resize(100, 30);
  ASSERT_TRUE(s.wait_for_text("Press keys")) << s.screen();
  auto lines = s.lines();
  EXPECT_EQ(lines[0], "┌──────────────────┐");
  EXPECT_EQ(lines[24], std::string(79, ' ') + "#");
  for (int r = 25; r < 30; ++r) EXPECT_EQ(lines[r], "") << r;
  EXPECT_FALSE(s.exited());
  EXPECT_EQ(s.screen().find("key "), std::string::npos) << s.screen();
  s.send_keys({"b"});
  ASSERT_TRUE(s.wait_for_text("key 3062")) << s.screen();

  s.resize(80, 24);
  ASSERT_TRUE(s.wait_for_text("this one is 80 x 24.")) << s.screen();
  s.resize(80, 25);
  ASSERT_TRUE(s.wait_for_text("Press keys")) << s.screen();
  EXPECT_EQ(s.lines()[0], "┌──────────────────┐");

  s.send_keys({"q"});
  ASSERT_TRUE(s.wait_for_exit()) << s.screen();
  EXPECT_EQ(s.exit_status(), 0);
  EXPECT_TRUE(s.terminal_restored());
}

TEST(TerminalTmuxTest, WithoutUtf8NoUnicodeIsSentAndLinesUseTheLineDrawingSet) {
  ZEL_REQUIRE_TMUX();
  test::TmuxSession::Options c_locale;
  c_locale.env = {"LANG=C"};
  test::TmuxSession s(demo_command(), c_locale);
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(s.wait_for_text("Press keys")) << s.screen();
  auto lines = s.lines();
  // tmux keeps line-drawing cells as their VT100 letters.
  EXPECT_EQ(lines[0], "lqqqqqqqqqqqqqqqqqqk");
  EXPECT_EQ(lines[1], "x Terminal demo    x");
  // The ohm and micro signs as ASCII look-alikes.
  EXPECT_EQ(lines[3].substr(0, 13), "CP437: f O u ");
  s.send_text("\xC3\xA9");  // a UTF-8 character from a terminal that should not send one
  s.send_keys({"F2"});
  EXPECT_TRUE(s.wait_for_text("key 3C00")) << s.screen();
  s.send_keys({"q"});
  ASSERT_TRUE(s.wait_for_exit()) << s.screen();
  EXPECT_EQ(s.exit_status(), 0);
  EXPECT_TRUE(s.terminal_restored());
}

TEST(TerminalTmuxTest, AnUnknownTerminalTypeIsRefusedAndLeftAlone) {
  ZEL_REQUIRE_TMUX();
  test::TmuxSession::Options unknown;
  unknown.term = "no-such-terminal";
  test::TmuxSession s(demo_command(), unknown);
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(s.wait_for_exit()) << s.screen();
  EXPECT_EQ(s.exit_status(), 10) << s.screen();  // start_terminal() said no
  EXPECT_NE(s.screen().find("no terminal"), std::string::npos) << s.screen();
  EXPECT_TRUE(s.terminal_restored());
}

}  // namespace
}  // namespace zel
