// The quick charge's slope tracking: a running average of the voltage that
// moves only when most of the last 30 readings have risen above it, the
// filtered slope between two such averages, and the search for the slope's
// minimum and then its maximum. Once the slope has passed its maximum by
// the profile's margin, or the voltage stops rising for longer than the
// last two updates took, the charge curve has passed its inflection point
// and the pack is near full.
#pragma once

#include <cstdint>

#include "battery_run/battery_run.h"

namespace zel {

constexpr std::int16_t INFL_SEARCH_MIN = 0;
constexpr std::int16_t INFL_SEARCH_MAX = 100;
constexpr std::int16_t INFL_FOUND = 200;

// The tracker as a quick charge starts it.
void reset_inflection(InflectionTracker& tracker);

// One quick-charge step: the readings in the ring, `elapsed` now and the
// position's quick-charge time so far. Uses the profile's inflection
// parameters and delta_peak_min_sec.
void track_inflection(ActiveChannel& a, std::uint32_t elapsed);

}  // namespace zel
