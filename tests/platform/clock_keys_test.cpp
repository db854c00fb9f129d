#include <gtest/gtest.h>

#include "platform/keyboard.h"
#include "support/test_platform.h"

namespace zel {
namespace {

class ClockKeysTest : public test::PlatformTest {};

TEST_F(ClockKeysTest, SimulatedClockJumpsToTheEndOfAWaitAndPollsMoveIt) {
  Micros t0 = now_us();
  sleep_for(3600 * MICROS_PER_SECOND);
  EXPECT_GE(now_us() - t0, 3600 * MICROS_PER_SECOND);
  Micros a = now_us(), b = now_us();
  EXPECT_GT(b, a);  // a polling loop always ends
}

TEST(LocalTimeTest, AddingCentisecondsRollsTheDateOn) {
  LocalTime t{2026, 12, 31, 23, 59, 59, 50};
  LocalTime r = add_centiseconds(t, 75);
  EXPECT_EQ(r.year, 2027);
  EXPECT_EQ(r.month, 1);
  EXPECT_EQ(r.day, 1);
  EXPECT_EQ(r.hour, 0);
  EXPECT_EQ(r.second, 0);
  EXPECT_EQ(r.centisecond, 25);
}

TEST_F(ClockKeysTest, ScriptFormat) {
  struct Case {
    const char* script;
    std::vector<Key> expect;
  } cases[] = {
      {"abc", {key_for_char('a'), key_for_char('b'), key_for_char('c')}},
      {"\"a b\" <Esc> <enter>", {key_for_char('a'), keys::SPACE, key_for_char('b'), keys::ESC, keys::ENTER}},
      {"<F1> <f10> <Up> <PgDn> <Del> # comment <F2>", {keys::F1, keys::F10, keys::UP, keys::PGDN, keys::DEL}},
      {"<0x1234> <ctrl-c>", {0x1234, 0x2E03}},
      {"x\n  # whole line\ny", {key_for_char('x'), key_for_char('y')}},
  };
  for (const auto& c : cases) {
    ScriptedKeys s;
    EXPECT_EQ(s.parse(c.script), "") << c.script;
    std::vector<Key> got;
    while (s.keys_left() > 0) got.push_back(s.read_key());
    EXPECT_EQ(got, c.expect) << c.script;
  }
  for (const char* bad : {"<Nope>", "\"open", "<F1", "@x", "@5 a @2 b", "<0x10000>"}) {
    ScriptedKeys s;
    EXPECT_NE(s.parse(bad), "") << bad;
  }
}

TEST_F(ClockKeysTest, AKeyIsWaitingOnlyWhenItsTimeHasComeAndFlushKeepsLaterKeys) {
  type("a @+10s b");
  EXPECT_TRUE(key_waiting());
  flush_keys();  // eats 'a' only
  EXPECT_FALSE(key_waiting());
  Micros t0 = now_us();
  EXPECT_EQ(get_key(), key_for_char('b'));  // waits for it
  EXPECT_GE(now_us() - t0, 9 * MICROS_PER_SECOND);
}

TEST_F(ClockKeysTest, RunningOutOfKeysEndsThroughTheHandler) {
  type("q");
  EXPECT_EQ(get_key(), key_for_char('q'));
  EXPECT_THROW(get_key(), test::KeysRanOut);
}

TEST_F(ClockKeysTest, ATrailingTimePointKeepsTheScriptGoing) {
  type("q @+1h");
  EXPECT_EQ(get_key(), key_for_char('q'));
  EXPECT_FALSE(key_waiting());
  Micros t0 = now_us();
  EXPECT_THROW(get_key(), test::KeysRanOut);
  EXPECT_GE(now_us() - t0, 3599 * MICROS_PER_SECOND);
}

TEST_F(ClockKeysTest, WaitForKeyOrTickEndsAtTheNextTick) {
  type("@+1h z");
  for (int i = 0; i < 3; ++i) {
    Micros t0 = now_us();
    Micros k = tick_index(t0);
    wait_key_or_tick();
    EXPECT_EQ(tick_index(now_us()), k + 1);
  }
}

TEST_F(ClockKeysTest, ShiftFlagsAreUnknownUntilAScriptSetsThem) {
  EXPECT_EQ(shift_state(), -1);
  type("<shift:0x02> a @+5s <shift:0>");
  EXPECT_EQ(shift_state(), 2);
  EXPECT_EQ(get_key(), key_for_char('a'));
  sleep_for(6 * MICROS_PER_SECOND);
  EXPECT_EQ(shift_state(), 0);
}

}  // namespace
}  // namespace zel
