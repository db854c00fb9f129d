#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <unistd.h>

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

TEST(DurationTest, ParsesUnitsAndRefusesWhatMicrosCannotHold) {
  struct Case {
    const char* text;
    bool ok;
    Micros us;
  } cases[] = {
      {"12", true, 12'000'000},       {"1.5s", true, 1'500'000},
      {"250ms", true, 250'000},       {"2m", true, 120'000'000},
      {"3h", true, 10'800'000'000},   {"1e12", true, MAX_DURATION},
      {"1e12h", false, 0},            {"3e14m", false, 0},
      {"1e300", false, 0},            {"-1", false, 0},
      {"inf", false, 0},              {"nan", false, 0},
      {"", false, 0},                 {"5 s", false, 0},
  };
  for (const auto& c : cases) {
    Micros us = -1;
    EXPECT_EQ(parse_duration(c.text, us), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(us, c.us) << c.text;
    }
  }
}

TEST(SimClockTest, NoSpeedOrJumpTakesTimePastItsEnd) {
  // Faster than any double product fits in Micros.
  SimClock fast(1e300);
  EXPECT_LE(fast.now(), SIM_TIME_END);
  EXPECT_FALSE(fast.wait_until(fast.now() + 1, -1));
  // Jumps that would add up beyond the end stop there.
  SimClock jumps(0.0);
  jumps.advance(FOREVER);
  jumps.advance(FOREVER);
  jumps.spin(std::chrono::nanoseconds(5000));
  EXPECT_EQ(jumps.now(), SIM_TIME_END);
  EXPECT_GT(tick_start(tick_index(jumps.now()) + 1), SIM_TIME_END);
  // So slow that a microsecond is longer than any real wait: a ready fd
  // still ends the wait at once.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "k", 1), 1);
  SimClock slow(1e-300);
  EXPECT_TRUE(slow.wait_until(slow.now() + 1'000'000, fds[0]));
  close(fds[0]);
  close(fds[1]);
}

// Real time as the system keeps it, plus what a test adds: the machine
// "held the program back" for that long.
struct HeldBack {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  Micros extra = 0;
  Micros operator()() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
               .count() +
           extra;
  }
};

TEST(SimClockTest, AtASpeedTimeMovesOnlyByWaitsAndALateProgramSlowsTheClockDown) {
  SimClock c(1000);
  auto real = std::make_shared<HeldBack>();
  c.set_real_time([real] { return (*real)(); });
  // A wait lasts its length in real time at the speed.
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(c.wait_until(20 * MICROS_PER_SECOND, -1));
  EXPECT_EQ(c.peek(), 20 * MICROS_PER_SECOND);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(20));
  // Work takes no simulated time, however long it takes in real time.
  real->extra += 5 * MICROS_PER_SECOND;
  EXPECT_EQ(c.now(), 20 * MICROS_PER_SECOND + SimClock::POLL_STEP_US);
  // Five real seconds behind: the waits end where they were meant to, one
  // after the other, and none skips a second.
  EXPECT_EQ(c.slowdowns(), 0u);
  for (Micros s = 21; s <= 25; ++s) {
    EXPECT_FALSE(c.wait_until(s * MICROS_PER_SECOND, -1));
    EXPECT_EQ(c.peek(), s * MICROS_PER_SECOND);
  }
  EXPECT_EQ(c.slowdowns(), 1u);
  // Behind by less than the lag it catches up on, it does not slow down.
  real->extra += SimClock::MAX_LAG_US / 2;
  EXPECT_FALSE(c.wait_until(26 * MICROS_PER_SECOND, -1));
  EXPECT_EQ(c.peek(), 26 * MICROS_PER_SECOND);
  EXPECT_EQ(c.slowdowns(), 1u);
}

TEST(SimClockTest, AKeyEndsAWaitWhereRealTimeHasGotAndAnEndlessWaitFollowsIt) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "k", 1), 1);
  SimClock c(2);
  // Every look at the time finds a real second gone.
  auto seconds = std::make_shared<Micros>(0);
  c.set_real_time([seconds] { return *seconds += MICROS_PER_SECOND; });
  EXPECT_TRUE(c.wait_until(3600 * MICROS_PER_SECOND, fds[0]));
  EXPECT_GT(c.peek(), 0);
  EXPECT_LT(c.peek(), 3600 * MICROS_PER_SECOND);
  const Micros before = c.peek();
  EXPECT_TRUE(c.wait_until(FOREVER, fds[0]));
  EXPECT_EQ(c.peek() - before, 2 * MICROS_PER_SECOND);  // the real second, at speed 2
  close(fds[0]);
  close(fds[1]);
}

TEST_F(ClockKeysTest, ASignalJustBeforeAWaitEndsIt) {
  // Between the last look at the flag and the wait itself.
  install_signal_handlers();
  std::raise(SIGHUP);
  RealClock real;
  EXPECT_FALSE(real.wait_until(real.now() + 5 * MICROS_PER_SECOND, -1));
  EXPECT_LT(real.now(), 5 * MICROS_PER_SECOND);
  SimClock slow(0.5);
  EXPECT_FALSE(slow.wait_until(slow.now() + 2 * MICROS_PER_SECOND, -1));
  EXPECT_LT(slow.now(), 2 * MICROS_PER_SECOND);  // not rounded up to the end
  std::signal(SIGHUP, SIG_DFL);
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
  for (const char* bad : {"<Nope>", "\"open", "<F1", "@x", "@5 a @2 b", "<0x10000>",
                          "@1e12 a @+1e12 b", "@+9e11 @+9e11"}) {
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
