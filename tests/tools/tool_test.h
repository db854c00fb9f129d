// Helpers of the unit tool tests: scenarios with plain sources, numbers read
// off the screen, and a unit tool opened on the simulated unit.
#pragma once

#include <cmath>
#include <cstdlib>
#include <string>

#include "sim/scenario.h"

namespace zel::test {

// A fixed voltage behind a resistance, and the leads' resistance.
inline sim::ChannelSetup source(double volts, double ohms, double lead_ohms = 0.02) {
  sim::ChannelSetup c;
  c.battery = sim::ChannelSetup::Battery::Simple;
  c.volts = volts;
  c.resistance = ohms;
  c.lead_resistance = lead_ohms;
  return c;
}

inline sim::Scenario scenario_with(const sim::ChannelSetup& ch1, const sim::ChannelSetup& ch2 = {}) {
  sim::Scenario s = sim::default_scenario();
  s.channels = {ch1, ch2};
  return s;
}

// The number that follows the first `label` in `text` from `from` on; NaN
// without one.
inline double number_after(const std::string& text, const std::string& label,
                           std::size_t from = 0) {
  std::size_t p = text.find(label, from);
  if (p == std::string::npos) return NAN;
  const char* start = text.c_str() + p + label.size();
  char* end = nullptr;
  double v = std::strtod(start, &end);
  return end == start ? NAN : v;
}

inline bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace zel::test
