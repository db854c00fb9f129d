#include "link/timing.h"

#include "platform/clock.h"
#include "platform/platform.h"

namespace zel {

namespace {

constexpr Micros TENTH_US = 100'000;

// The tick index seen by the previous timer_wrapped call.
Micros last_tick = 0;
// Monotonic time of the last stopwatch start.
Micros stopwatch_start = 0;

}  // namespace

std::uint16_t read_timer_count() {
  // Position inside the current tick, in half microseconds.
  Micros phase = (now_us() * 2) % TIMER_TICK_HALF_US;
  return static_cast<std::uint16_t>(65535 - phase * 65536 / TIMER_TICK_HALF_US);
}

void timer_delay(std::uint16_t tenths) {
  if (tenths == 0) return;
  sleep_for(static_cast<Micros>(tenths) * TENTH_US);
}

std::int32_t centisecond_clock(std::uint16_t mode) {
  if (mode == 0) {
    stopwatch_start = now_us();
    LocalTime t = sys_clock().local_time();
    return ((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.centisecond;
  }
  return static_cast<std::int32_t>((now_us() - stopwatch_start) / 10'000);
}

int timer_wrapped() {
  Micros tick = tick_index(now_us());
  // Any change counts: a new clock (tests) starts its ticks again from 0.
  int wrapped = tick != last_tick ? 1 : 0;
  last_tick = tick;
  return wrapped;
}

}  // namespace zel
