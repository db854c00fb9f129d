// The PC timer services, on the platform clock: the timer count, delays in
// tenths of a second, a centisecond stopwatch and the timer tick detector.
#pragma once

#include <cstdint>

namespace zel {

// The count of the PC timer's counter 0, emulated from the monotonic clock:
// it counts down from 65535 and reloads at the start of every timer tick.
std::uint16_t read_timer_count();

// Waits n tenths of a second; 0 returns at once.
void timer_delay(std::uint16_t tenths);

// Mode 0 starts the stopwatch and returns the time of day in centiseconds
// since midnight; any other mode returns the centiseconds since that start.
// Elapsed time comes from the monotonic clock, so midnight breaks nothing.
std::int32_t centisecond_clock(std::uint16_t mode);

// 1 once per timer tick (about 36.4 a second), else 0. Callers that need a
// clean edge call it once to prime it, then loop until it returns 1.
int timer_wrapped();

}  // namespace zel
