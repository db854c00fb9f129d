#include "analysis/graph_scales.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

TEST(GraphScales, VoltageDivisions) {
  struct Case {
    double lo, hi;
    double minimum, maximum, step;
  } cases[] = {
      {1.20, 1.40, 1.2, 1.4, 0.1},   // d 0.2: ten divisions a volt
      {1.2f, 1.4f, 1.2, 1.4, 0.1},   // the same from floats
      {1.1999999, 1.4000001, 1.2, 1.4, 0.1},  // averages a hair off a step
      {5.0, 5.0, 4.9, 5.1, 0.1},     // one voltage: widened by 0.1 each way
      {0.0, 0.0, -0.1, 0.1, 0.1},
      {4.0, 5.4, 4.0, 5.6, 0.4},     // d 1.4: five divisions, s = 2/5
      {6.2, 8.4, 6.0, 8.5, 0.5},     // d 2.2: two divisions
      {2.0, 14.5, 0.0, 15.0, 3.0},   // d 12.5: whole volts
      {-1.5, -0.5, -1.6, -0.4, 0.2}, // negative voltages
  };
  for (const auto& c : cases) {
    VoltageScale s = voltage_scale(c.lo, c.hi);
    EXPECT_NEAR(s.step, c.step, 1e-9) << c.lo << ".." << c.hi;
    EXPECT_NEAR(s.minor, c.step / 10, 1e-9) << c.lo << ".." << c.hi;
    EXPECT_NEAR(s.minimum, c.minimum, 1e-9) << c.lo << ".." << c.hi;
    EXPECT_NEAR(s.maximum, c.maximum, 1e-9) << c.lo << ".." << c.hi;
  }
  EXPECT_EQ(voltage_label(1.2), "1.2V");
  EXPECT_EQ(voltage_label(12.75), "12.8V");
  EXPECT_EQ(voltage_label(-1e-17), "0.0V");
  EXPECT_EQ(voltage_label(-0.4), "-0.4V");
}

TEST(GraphScales, TimeTable) {
  struct Case {
    std::int64_t span;
    std::int64_t major, minor, maximum;
    char unit;
  } cases[] = {
      {3, 10, 2, 10, 's'},          // a test of a few seconds
      {100, 10, 2, 100, 's'},
      {120, 10, 2, 120, 's'},
      {121, 60, 10, 180, 'm'},
      {600, 60, 10, 600, 'm'},
      {1000, 180, 30, 1080, 'm'},
      {3600, 300, 60, 3600, 'm'},
      {7000, 600, 120, 7200, 'm'},
      {14400, 1200, 300, 14400, 'm'},
      {14401, 3600, 900, 18000, 'h'},
      {72000, 7200, 1800, 72000, 'h'},               // 20 hours
      {400LL * 86400, 960 * 3600, 240 * 3600, 400LL * 86400, 'h'},  // 400 days
  };
  for (const auto& c : cases) {
    TimeScale s = time_scale(0, c.span);
    EXPECT_EQ(s.major, c.major) << c.span;
    EXPECT_EQ(s.minor, c.minor) << c.span;
    EXPECT_EQ(s.minimum, 0) << c.span;
    EXPECT_EQ(s.maximum, c.maximum) << c.span;
    EXPECT_EQ(s.unit, c.unit) << c.span;
  }
  TimeScale s = time_scale(0, 100);
  EXPECT_EQ(time_label(90, s, false), "90s");
  EXPECT_EQ(time_label(100, s, true), "100sec");
  TimeScale m = time_scale(0, 600);
  EXPECT_EQ(time_label(120, m, false), "2m");
  EXPECT_EQ(time_label(600, m, true), "10min");
  TimeScale h = time_scale(0, 72000);
  EXPECT_EQ(time_label(7200, h, false), "2h");
  EXPECT_EQ(time_label(72000, h, true), "20hr");
}

}  // namespace
}  // namespace zel
