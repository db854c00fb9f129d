#include <gtest/gtest.h>

#include "link/timing.h"
#include "platform/clock.h"
#include "support/test_platform.h"

namespace zel {
namespace {

class TimingTest : public test::PlatformTest {};

TEST_F(TimingTest, DelaysAreTenthsOfASecond) {
  Micros t0 = now_us();
  timer_delay(0);
  EXPECT_LT(now_us() - t0, 1000);
  t0 = now_us();
  timer_delay(1);
  EXPECT_GE(now_us() - t0, 100'000);
  EXPECT_LT(now_us() - t0, 101'000);
  t0 = now_us();
  timer_delay(65535);  // the longest, in one wait
  EXPECT_GE(now_us() - t0, 6'553'500'000);
}

TEST_F(TimingTest, TimerWrappedFiresOncePerTick) {
  timer_wrapped();  // prime
  EXPECT_EQ(timer_wrapped(), 0);
  int fired = 0;
  Micros end = now_us() + 10 * MICROS_PER_SECOND;
  while (now_us() < end) {
    clock().advance(1000);
    fired += timer_wrapped();
  }
  // 10 s of ticks of 27.4625 ms.
  EXPECT_NEAR(fired, 364, 1);
  // After a pause the first call reports the tick it missed, once.
  clock().advance(5 * MICROS_PER_SECOND);
  EXPECT_EQ(timer_wrapped(), 1);
  EXPECT_EQ(timer_wrapped(), 0);
}

TEST_F(TimingTest, TimerCountFallsWithinATickAndReloads) {
  Micros start = tick_start(tick_index(now_us()) + 1);
  clock().advance(start - now_us());
  std::uint16_t first = read_timer_count();
  EXPECT_GT(first, 65000);
  clock().advance(13'000);
  std::uint16_t middle = read_timer_count();
  EXPECT_LT(middle, first);
  EXPECT_NEAR(middle, 65536 - 65536 * 13'000 * 2 / TIMER_TICK_HALF_US, 100);
  clock().advance(15'000);  // into the next tick
  EXPECT_GT(read_timer_count(), middle);
}

TEST_F(TimingTest, StopwatchStartsAtTheTimeOfDayAndMeasuresMonotonically) {
  // The test clock starts at 09:00:00.00.
  clock().advance(62 * MICROS_PER_SECOND + 30'000);
  EXPECT_EQ(centisecond_clock(0), 9 * 360000 + 6200 + 3);
  clock().advance(2 * MICROS_PER_SECOND);
  EXPECT_NEAR(centisecond_clock(1), 200, 1);
  // Across midnight the elapsed time keeps growing.
  clock().advance(24 * 3600 * MICROS_PER_SECOND);
  EXPECT_NEAR(centisecond_clock(7), 8'640'200, 1);
}

}  // namespace
}  // namespace zel
