#include "analysis/graph_scales.h"

#include <cmath>

#include "analysis/results_text.h"

namespace zel {

namespace {

// Voltages come as averages of floats: a step boundary missed by a rounding
// error must not add a whole step to the axis.
constexpr double STEP_SLACK = 1e-4;

}  // namespace

VoltageScale voltage_scale(double minimum, double maximum) {
  if (minimum == maximum) {
    minimum -= 0.1;
    maximum += 0.1;
  }
  const double d = maximum - minimum;
  double e = 2;
  if (d < 1)
    e = 10;
  else if (d < 2.0)
    e = 5;
  else if (d >= 10.0)
    e = 1;
  VoltageScale s;
  s.step = std::ceil(e * (d + 0.1) / 6.0 - 1e-9) / e;
  s.minor = s.step / 10.0;
  s.minimum = s.step * std::floor(minimum / s.step + STEP_SLACK);
  s.maximum = s.step * std::ceil(maximum / s.step - STEP_SLACK);
  if (s.maximum <= s.minimum) s.maximum = s.minimum + s.step;
  return s;
}

std::string voltage_label(double v) {
  // No "-0.0V" for a value a rounding error below zero.
  if (std::fabs(v) < 0.05) v = 0;
  return fixed_text(v, 1) + "V";
}

TimeScale time_scale(std::int64_t minimum, std::int64_t maximum) {
  struct Row {
    std::int64_t span, major, minor;
    char unit;
  };
  static constexpr Row TABLE[] = {
      {120, 10, 2, 's'},     {600, 60, 10, 'm'},     {1800, 180, 30, 'm'},
      {3600, 300, 60, 'm'},  {7200, 600, 120, 'm'},  {14400, 1200, 300, 'm'},
  };
  const std::int64_t span = maximum - minimum;
  TimeScale s;
  bool found = false;
  for (const Row& row : TABLE)
    if (span <= row.span) {
      s.major = row.major;
      s.minor = row.minor;
      s.unit = row.unit;
      found = true;
      break;
    }
  if (!found) {
    s.major = static_cast<std::int64_t>(std::ceil(span / 3600.0 / 10.0)) * 3600;
    s.minor = s.major / 4;
    s.unit = 'h';
  }
  s.unit_seconds = s.unit == 'h' ? 3600 : s.unit == 'm' ? 60 : 1;
  auto floor_to = [&](std::int64_t t) {
    std::int64_t q = t / s.major;
    if (t % s.major != 0 && t < 0) --q;
    return q * s.major;
  };
  s.minimum = floor_to(minimum);
  s.maximum = floor_to(maximum);
  if (s.maximum < maximum) s.maximum += s.major;
  return s;
}

std::string time_label(std::int64_t t, const TimeScale& scale, bool last) {
  std::string label = std::to_string(t / scale.unit_seconds);
  if (!last) return label + scale.unit;
  switch (scale.unit) {
    case 'h': return label + "hr";
    case 'm': return label + "min";
    default: return label + "sec";
  }
}

}  // namespace zel

namespace zel {

namespace {

double round_step(double span) {
  const double raw = span / 6.0;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0})
    if (m * power >= raw * (1 - 1e-9)) return m * power;
  return 10.0 * power;
}

}  // namespace

VoltageScale round_scale(double minimum, double maximum) {
  VoltageScale s;
  if (!(maximum > minimum)) {
    const double pad = std::fabs(minimum) > 1 ? std::fabs(minimum) / 10.0 : 1.0;
    minimum -= pad;
    maximum += pad;
  }
  s.step = round_step(maximum - minimum);
  s.minor = s.step / 5.0;
  s.minimum = s.step * std::floor(minimum / s.step + STEP_SLACK);
  s.maximum = s.step * std::ceil(maximum / s.step - STEP_SLACK);
  if (s.maximum <= s.minimum) s.maximum = s.minimum + s.step;
  return s;
}

std::string scale_label(double v, const VoltageScale& scale) {
  int decimals = 0;
  for (double step = scale.step; decimals < 6 && step < 1.0 - 1e-9; step *= 10) ++decimals;
  if (std::fabs(v) < scale.step * 1e-6) v = 0;
  return fixed_text(v, decimals);
}

}  // namespace zel
