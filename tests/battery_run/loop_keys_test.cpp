// The running test's keys, its message line and its alarm, on the
// simulated unit with a recording screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "battery_run/main_loop.h"
#include "loop_fixture.h"

namespace zel::test {
namespace {

constexpr Micros PASS_US = TIMER_TICK_HALF_US;  // two timer ticks

class LoopKeysTest : public LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    open_test(scenario_of(pack("nicd", 4, 1000, 0.9)));
    add_position(0, example("nicd1000.bap"));
    begin();
  }
  // Runs the loop until the script has run out (after its last time point).
  void run_until(const std::string& keys) { EXPECT_THROW(run_loop(keys), KeysRanOut); }
  std::vector<unsigned> tones_of(unsigned hz) const {
    std::vector<unsigned> n;
    for (const auto& t : const_cast<LoopKeysTest*>(this)->recorded_speaker().tones())
      if (t.hz == hz) n.push_back(t.hz);
    return n;
  }
  bool has_message(const std::string& m) const {
    return std::find(screen->messages.begin(), screen->messages.end(), m) != screen->messages.end();
  }
};

const std::string ESC_TEXT = "ESC pressed.  Press a second time to confirm.";

TEST_F(LoopKeysTest, TheSecondEscEndsTheTestAnyOtherKeyCancelsTheFirst) {
  EXPECT_EQ(run_loop("@+5s <Esc> @+2s m @+2s <Esc> @+2s <Esc>"), 0);
  EXPECT_EQ(std::count(screen->messages.begin(), screen->messages.end(), ESC_TEXT), 2);
  // 'm' took the confirmation away and showed the main screen.
  EXPECT_EQ(screen->count("put_screen 1"), 2);
  EXPECT_EQ(test->msg_priority, 5);
  EXPECT_EQ(test->elapsed, 10u);
  EXPECT_EQ(tones_of(2000).size(), 2u);
}

TEST_F(LoopKeysTest, TheQuitConfirmationTimesOutAfterAnHour) {
  run_until("@+5s <Esc> @+3601s <Esc> @+5s");
  // The second Esc came after the confirmation had expired: it asks again.
  EXPECT_EQ(std::count(screen->messages.begin(), screen->messages.end(), ESC_TEXT), 2);
  EXPECT_EQ(test->esc_pending, 1);
}

TEST_F(LoopKeysTest, APersonHasTheMessagesAndTheQuestionForTheirLengthInRealTime) {
  // A person at the keys, and a machine that runs the clock twice as fast
  // as real time.
  keys().stand_for_person(true);
  SimClock& c = clock();
  clock().set_real_time([&c] { return c.peek() / 2; });
  test->show_message("Channel 1 finished discharging.", 1, 3);
  run_until("@+5s");
  EXPECT_EQ(screen->message, "Channel 1 finished discharging.");
  run_until("@+2s");
  EXPECT_EQ(screen->message, "");
  run_until("@+5s <Esc> @+3601s");
  EXPECT_EQ(test->esc_pending, 1);
  EXPECT_EQ(screen->message, ESC_TEXT);
  // An hour of real time.
  run_until("@+3600s");
  EXPECT_EQ(test->esc_pending, 0);
  EXPECT_NE(screen->message, ESC_TEXT);
  // Under the fastest clock the second Esc ends the test hours later.
  clock().set_real_time([] { return Micros{0}; });
  EXPECT_EQ(run_loop("@+5s <Esc> @+2h <Esc>"), 0);
}

TEST_F(LoopKeysTest, AClockThatFallsBehindItsSpeedSaysSoOnceWhereNothingElseIsSaid) {
  // Every look at the real time finds the machine a second further behind.
  clock().set_speed(1000);
  auto real = std::make_shared<Micros>(0);
  clock().set_real_time([real] { return *real += MICROS_PER_SECOND; });
  test->show_message("Channel 1 finished discharging.", 1, 5);
  run_until("@+20s");
  // Only the seconds waited for went by, not those of the real time.
  EXPECT_GE(test->elapsed, 19u);
  EXPECT_LE(test->elapsed, 20u);
  // Not over another message, and once: the line is for the others.
  ASSERT_GE(screen->messages.size(), 2u);
  EXPECT_EQ(screen->messages[0], "Channel 1 finished discharging.");
  EXPECT_EQ(screen->messages[1], SLOW_CLOCK_TEXT);
  EXPECT_EQ(std::count(screen->messages.begin(), screen->messages.end(), SLOW_CLOCK_TEXT), 1);
}

struct MessageCase {
  const char* name;
  int priority;  // of the message showing before the key
  const char* key;
  const char* shown;  // the message the key posts, or "" for none
  int priority_after;
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class LoopMessageTest : public LoopKeysTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(LoopMessageTest, AKeyPostsItsMessageOnlyWhenThePriorityAllows) {
  const MessageCase& c = GetParam();
  if (c.priority > 0) test->show_message("earlier message", c.priority, 600);
  screen->messages.clear();
  run_until(std::string("@+2s ") + c.key + " @+1s");
  if (*c.shown)
    EXPECT_TRUE(has_message(c.shown)) << c.name;
  else
    EXPECT_TRUE(screen->messages.empty()) << c.name;
  EXPECT_EQ(test->msg_priority, c.priority_after) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, LoopMessageTest,
    ::testing::Values(MessageCase{"sound over nothing", 0, "s", "sound: OFF", 1},
                      MessageCase{"sound over a phase end", 1, "s", "sound: OFF", 1},
                      MessageCase{"sound under the disk", 3, "s", "", 3},
                      MessageCase{"esc over a monitor", 4, "<Esc>", ESC_TEXT.c_str(), 5},
                      MessageCase{"esc over the unit off", 5, "<Esc>", ESC_TEXT.c_str(), 5},
                      MessageCase{"space clears", 4, "<Space>", "", 0}),
    [](const auto& info) {
      std::string n = info.param.name;
      std::replace(n.begin(), n.end(), ' ', '_');
      return n;
    });

TEST_F(LoopKeysTest, AMessageIsClearedWhenItsTimeIsUp) {
  test->show_message("Channel 1 finished discharging.", 1, 3);
  run_until("@+2s");
  EXPECT_EQ(test->msg_priority, 1);
  run_until("@+3s");
  EXPECT_EQ(test->msg_priority, 0);
  EXPECT_EQ(screen->message, "");
}

struct PageCase {
  const char* key;
  std::vector<std::string> events;
};

TEST_F(LoopKeysTest, PageKeysOpenTheirPagesAndTheNextKeyRestoresTheScreen) {
  const PageCase cases[] = {
      {"a", {"page 128", "additional_info console"}},
      {"b", {"page 64", "saver 1"}},
      {"c", {"page 128", "cycle_results console"}},
      {"d", {"page 128", "diagnostics console", "diagnostics file"}},
      {"x", {"page 128", "extra_info console"}},
      {"<F1>", {"page 128"}},
  };
  std::string script;
  for (const auto& c : cases) script += std::string(" @+2s ") + c.key + " @+2s q";
  run_until(script + " @+1s");
  std::vector<std::string> seen;
  for (const auto& e : screen->events)
    if (e.rfind("message", 0) != 0 && e != "clear_message") seen.push_back(e);
  std::vector<std::string> expected = {"set_up", "put_screen 1"};
  for (const auto& c : cases) {
    expected.insert(expected.end(), c.events.begin(), c.events.end());
    expected.push_back("put_screen 1");  // the key after the page
  }
  EXPECT_EQ(seen, expected);
  EXPECT_NE(results().find("**Run time Diagnositics:\n"), std::string::npos);
}

TEST_F(LoopKeysTest, HistoryAndMainKeysSwitchScreensAndStay) {
  run_until("@+2s h @+2s q @+2s m @+1s");
  // 'q' on the history screen changes nothing but beeps.
  EXPECT_EQ(screen->count("put_screen 2"), 1);
  EXPECT_EQ(screen->count("put_screen 1"), 2);
  EXPECT_EQ(tones_of(300).size(), 1u);
}

TEST_F(LoopKeysTest, TheHelpPageShowsItsLines) {
  con().buf().reset();
  con().clrscr();
  run_until("@+2s <F1> @+1s");
  const std::string text = screen_text();
  for (const char* line :
       {"HELP", "'a' shows additional information.", "'b' blanks screen (hit any key to restore screen).",
        "'c' shows cycle results.", "'d' diagnostics -- only use if you think something is wrong.",
        "'h' history display.", "'m' main display.", "'s' turns alarm sounds on/off.",
        "'x' shows extra information (combined channels).", "space clears last error message.",
        "<hit any key to exit help>"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(LoopKeysTest, AlarmsLastTheirPassesAndSoundsOffSilencesThem) {
  run_until("@+2s q @+2s s @+2s q @+1s");
  const auto& tones = recorded_speaker().tones();
  ASSERT_EQ(tones_of(300).size(), 1u);
  // Two acting passes of the loop: every second timer tick.
  const auto it = std::find_if(tones.begin(), tones.end(), [](const auto& t) { return t.hz == 300; });
  EXPECT_GE(it->length, 1 * PASS_US);
  EXPECT_LE(it->length, 2 * PASS_US + 1000);
  EXPECT_EQ(test->sound_on, 0);
}

}  // namespace
}  // namespace zel::test
