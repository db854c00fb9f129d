#include "battery_run/inflection_tracker.h"

namespace zel {

namespace {

// Readings above v_avg by more than this count as a rise.
constexpr float RISE_V = 0.001f;
// Of the 30 readings, more than this many must have risen.
constexpr float RISEN_READINGS = 24.0f;

// Steps 1 and 2: the average moves up when most readings of a full ring
// lie above it. True when it moved.
bool update_average(ActiveChannel& a, std::uint32_t elapsed) {
  InflectionTracker& tr = a.infl;
  int count = 0;
  double sum = 0;
  for (float v : a.voltage_ring) {
    if (v == EMPTY_SLOT) return false;  // nothing moves until the ring is full
    if (v > tr.v_avg + RISE_V) {
      ++count;
      sum += v;
    }
  }
  if (!(static_cast<float>(count) > RISEN_READINGS)) return false;
  tr.t_prev2 = tr.t_prev;
  tr.v_prev = tr.v_avg;
  tr.t_prev = tr.t_avg;
  tr.v_avg = static_cast<float>(sum / count);
  tr.t_avg = elapsed;
  // Too early in the charge for the time to count.
  if (2ull * a.t_quick < a.BP->delta_peak_min_sec) tr.t_avg = 0;
  return true;
}

// The search for the slope's minimum (k = 0), then for its maximum (k = 1),
// each step of it a rise or fall by more than `threshold`.
void search_extreme(InflectionTracker& tr, const InflectionParams& ip, float threshold) {
  const int k = tr.infl_phase / 100;
  if (k == 0) {
    if (tr.slope_f <= tr.slope_x) {
      tr.slope_x = tr.slope_f;
      tr.infl_phase = INFL_SEARCH_MIN;
    } else if (tr.slope_x + threshold < tr.slope_f) {
      ++tr.infl_phase;
      tr.slope_x = tr.slope_f;
      if (tr.infl_phase >= ip.ints[0]) {
        tr.infl_phase = INFL_SEARCH_MAX;
        tr.slope_x = 0;
      }
    }
  } else if (k == 1) {
    if (tr.slope_f >= tr.slope_x) {
      tr.slope_x = tr.slope_f;
      tr.infl_phase = INFL_SEARCH_MAX;
    } else if (tr.slope_x - threshold > tr.slope_f) {
      ++tr.infl_phase;
      tr.slope_x = tr.slope_f;
      if (tr.infl_phase >= ip.ints[1] + INFL_SEARCH_MAX) tr.infl_phase = INFL_FOUND;
    }
  }
}

}  // namespace

void reset_inflection(InflectionTracker& tr) {
  tr = InflectionTracker{};
  tr.slope_x = 9999.0f;
  tr.infl_phase = INFL_SEARCH_MIN;
}

void track_inflection(ActiveChannel& a, std::uint32_t elapsed) {
  InflectionTracker& tr = a.infl;
  const InflectionParams& ip = a.BP->inflection_params;
  const bool updated = update_average(a, elapsed);

  // 3. The filtered slope between the last two averages, and the search.
  if (updated && tr.t_prev != 0 && tr.t_avg > tr.t_prev) {
    float slope = (tr.v_avg - tr.v_prev) / static_cast<float>(tr.t_avg - tr.t_prev);
    if (tr.slope_f == 0) tr.slope_f = slope;
    float factor = tr.infl_phase / 100 == 0 ? ip.reals[1] : ip.reals[2];
    tr.slope_f = factor * slope + (1 - factor) * tr.slope_f;
    if (a.t_quick <= a.BP->delta_peak_min_sec) return;
    search_extreme(tr, ip, static_cast<float>(ip.ints[2]) * slope / 100);
    return;
  }

  // 4. The voltage has stopped rising for longer than the last two updates
  // took together.
  if (!updated && tr.infl_phase >= INFL_SEARCH_MAX) {
    std::int64_t since = static_cast<std::int64_t>(elapsed) - tr.t_avg;
    std::int64_t last_two = static_cast<std::int64_t>(tr.t_avg) - tr.t_prev2;
    if (since > last_two) tr.infl_phase = INFL_FOUND;
  }
}

}  // namespace zel
