// The last readings of a position: its ring of 30 voltages, the means the
// quick charge decides on, and the peak it tracks.
#pragma once

#include "battery_run/battery_run.h"

namespace zel {

// Which mean of the newest readings: all of them, without the highest, or
// without the lowest (one spike up or down does not move it).
enum class RingMean { All = 0, WithoutMax = 1, WithoutMin = 2 };

struct RingStats {
  float mean = 0;  // 0 when the ring holds no reading
  int count = 0;   // readings found, at most n
};

// Over the newest n slots, stopping at the first empty one.
RingStats ring_stats(const ActiveChannel& a, int n, RingMean kind);

// A good reading goes into the ring; a failed one (NO_READING) never does.
void push_voltage(ActiveChannel& a, float volts);
void clear_voltage_ring(ActiveChannel& a);

// peak_voltage follows the highest mean of the newest 10 readings without
// their maximum.
void track_peak(ActiveChannel& a);

}  // namespace zel
