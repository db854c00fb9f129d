#include "battery_run/ring_stats.h"

#include <algorithm>

namespace zel {

RingStats ring_stats(const ActiveChannel& a, int n, RingMean kind) {
  n = std::min(n, VOLTAGE_RING_SIZE);
  double sum = 0;
  float lo = 0, hi = 0;
  int k = 0;
  for (; k < n; ++k) {
    // Newest first: the slot before ring_index.
    int slot = ((a.ring_index - 1 - k) % VOLTAGE_RING_SIZE + VOLTAGE_RING_SIZE) % VOLTAGE_RING_SIZE;
    float v = a.voltage_ring[static_cast<std::size_t>(slot)];
    if (v == EMPTY_SLOT) break;
    if (k == 0 || v < lo) lo = v;
    if (k == 0 || v > hi) hi = v;
    sum += v;
  }
  RingStats r;
  r.count = k;
  if (k == 0) return r;
  if (k == 1 || kind == RingMean::All) {
    r.mean = static_cast<float>(sum / k);
  } else {
    double drop = kind == RingMean::WithoutMax ? hi : lo;
    r.mean = static_cast<float>((sum - drop) / (k - 1));
  }
  return r;
}

void push_voltage(ActiveChannel& a, float volts) {
  if (volts == NO_READING) return;
  int slot = ((a.ring_index % VOLTAGE_RING_SIZE) + VOLTAGE_RING_SIZE) % VOLTAGE_RING_SIZE;
  a.voltage_ring[static_cast<std::size_t>(slot)] = volts;
  a.ring_index = static_cast<std::int16_t>((slot + 1) % VOLTAGE_RING_SIZE);
}

void clear_voltage_ring(ActiveChannel& a) {
  a.voltage_ring = empty_voltage_ring();
  a.ring_index = 0;
}

void track_peak(ActiveChannel& a) {
  RingStats s = ring_stats(a, 10, RingMean::WithoutMax);
  if (s.count > 0) a.peak_voltage = std::max(a.peak_voltage, s.mean);
}

}  // namespace zel
