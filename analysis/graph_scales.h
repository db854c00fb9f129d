// The scales of the graph's axes: round voltage divisions that give about
// six labelled steps, and time steps from a table that suits the span.
#pragma once

#include <cstdint>
#include <string>

namespace zel {

struct VoltageScale {
  double minimum = 0, maximum = 0;  // widened to whole steps
  double step = 0;                  // between labelled ticks
  double minor = 0;                 // between minor ticks
};

// The scale for voltages from `minimum` to `maximum` (an equal pair is
// widened by 0.1 V each way).
VoltageScale voltage_scale(double minimum, double maximum);

// "%.1fV".
std::string voltage_label(double v);

struct TimeScale {
  std::int64_t minimum = 0, maximum = 0;  // seconds, whole major steps
  std::int64_t major = 0, minor = 0;      // seconds
  char unit = 's';                        // 's', 'm' or 'h'
  std::int64_t unit_seconds = 1;          // 1, 60 or 3600
};

// The scale for times from `minimum` to `maximum` seconds.
TimeScale time_scale(std::int64_t minimum, std::int64_t maximum);

// The label of a major tick: the time in the scale's unit and the unit's
// letter; the last label with the unit's word ("sec", "min", "hr").
std::string time_label(std::int64_t t, const TimeScale& scale, bool last);

}  // namespace zel

namespace zel {

// Round steps of 1, 2 or 5 times a power of ten, about six of them from
// `minimum` to `maximum` (an equal pair is widened by a step each way),
// with five minor steps to each.
VoltageScale round_scale(double minimum, double maximum);

// A value of such a scale with as many decimals as its step needs.
std::string scale_label(double v, const VoltageScale& scale);

}  // namespace zel
