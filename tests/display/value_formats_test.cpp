#include "display/value_formats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zel {
namespace {

struct Case {
  double value;
  const char* shown;
};

void expect_all(const char* what, std::string (*format)(double), std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(what) + " " + std::to_string(c.value));
    EXPECT_EQ(format(c.value), c.shown);
  }
}

TEST(CycleTableFormats, CapacityAtEveryBoundary) {
  expect_all("capacity", capacity_format,
             {{0, "  0.00mAh"},
              {-5, " -5.00mAh"},
              {99.99, " 99.99mAh"},
              {99.995f, "100.00mAh"},  // still below 100: two decimals
              {100, " 100.0mAh"},
              {999.94, " 999.9mAh"},
              {999.95f, "1000.0mAh"},
              {1000, "  1000mAh"},
              {9999.4, "  9999mAh"},
              {9999.5, " 10000mAh"},
              {10000, " 10.00Ah "},
              {123456, "123.46Ah "},
              {1e6, "1000.0Ah "},  // loses decimals, never its column
              {1e12, "   ***Ah "}});
}

TEST(CycleTableFormats, EnergyAtEveryBoundary) {
  expect_all("energy", energy_format,
             {{0, "     0J "},
              {999.4, "   999J "},
              {999.5, "  1000J "},
              {1000, "  1.00KJ"},
              {9999, " 10.00KJ"},
              {10000, "  10.0KJ"},
              {123456, " 123.5KJ"},
              {1e8, "100000KJ"},
              {-1e12, "   ***J "}});
}

TEST(CycleTableFormats, CurrentByItsMagnitude) {
  expect_all("current", current_format,
             {{0, "   0.0mA"},
              {-250, " 250.0mA"},
              {999.94, " 999.9mA"},
              {-999.95f, "1000.0mA"},
              {1000, "  1000mA"},
              {-9999.5, " 10000mA"},
              {10000, "  10.0A "},
              {-12345, "  12.3A "},
              {1e9, "   ***A "}});
}

TEST(FixedField, KeepsItsWidth) {
  struct FieldCase {
    double value;
    int decimals, width;
    const char* shown;
  };
  const FieldCase cases[] = {
      {1.5, 2, 7, "   1.50"},
      {-1.5, 3, 7, " -1.500"},
      {123456.78, 2, 7, " 123457"},
      {-1e10, 2, 7, "    ***"},
      {std::numeric_limits<double>::quiet_NaN(), 2, 7, "    ***"},
      {std::numeric_limits<double>::infinity(), 1, 6, "   ***"},
      {0, 0, 3, "  0"},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(fixed_field(c.value, c.decimals, c.width), c.shown);
  }
  EXPECT_EQ(pad_right(" 1&2", 7), " 1&2   ");
  EXPECT_EQ(pad_right("longer than seven", 7), "longer than seven");
}

}  // namespace
}  // namespace zel
