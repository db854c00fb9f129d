#include <gtest/gtest.h>

#include "link/control_word.h"
#include "ui/console_helpers.h"
#include "support/sim_unit_test.h"
#include "tool_test.h"
#include "tools/unit_information.h"
#include "tools/unit_tool.h"

namespace zel {
namespace {

using test::number_after;

class UnitInformationTest : public test::SimUnitTest {};

TEST_F(UnitInformationTest, TheStandardUnit) {
  {
    UnitTool tool;
    ASSERT_EQ(tool.count, 1);
    show_unit_information(tool);
    EXPECT_EQ(row(4), "   VEREVI serial number 4711, A/D:10 bits.");
    EXPECT_EQ(row(5), "   Microcontroller revision: VEREVI");
    EXPECT_EQ(row(6), "   Fan option is installed.");
    EXPECT_EQ(row(7), "");
    EXPECT_EQ(row(8), "Battery input ranges (resolution in brackets):");
    EXPECT_EQ(row(9), "  Channel 1 low range: 7.0V (6.8mV), high range: 27.0V (26.4mV).");
    EXPECT_EQ(row(10), "  Channel 2 low range: 7.0V (6.8mV), high range: 26.9V (26.3mV).");
    EXPECT_EQ(row(11), "");
    EXPECT_EQ(row(12), "High power accessories installed:");
    // Both channels are left in the high range, and the page waits for a key.
    EXPECT_EQ(unit().control_word() & (RANGE_MASK[0] | RANGE_MASK[1]), RANGE_MASK[0] | RANGE_MASK[1]);
    EXPECT_TRUE(pending_pause());
    // Whatever follows prints in the stream's own number format again.
    con() << 2.5f;
    EXPECT_EQ(row(13), "2.5");
    unit().clear_words();
  }
  // Destroying the tool leaves the unit with its default word.
  ASSERT_FALSE(unit().words().empty());
  EXPECT_EQ(unit().words().back(), DEFAULT_CONTROL_WORD);
}

TEST_F(UnitInformationTest, FanOptionAndConverterWidth) {
  struct Case {
    bool fan;
    int ad_bits;
    const char* fan_line;
  };
  const Case cases[] = {
      {false, 10, "   Fan option is not installed.  Contact Quorvex for the fan upgrade!"},
      {true, 8, "   Fan option is installed."},
      {false, 8, "   Fan option is not installed.  Contact Quorvex for the fan upgrade!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ad_bits);
    sim::Scenario s = sim::default_scenario();
    s.unit.fan = c.fan;
    s.unit.ad_bits = c.ad_bits;
    use_scenario(s);
    UnitTool tool;
    ASSERT_EQ(tool.count, 1);
    show_unit_information(tool);
    EXPECT_EQ(row(4), "   VEREVI serial number 4711, A/D:" + std::to_string(c.ad_bits) + " bits.");
    EXPECT_EQ(row(6), c.fan_line);
    // The ranges are the same; one count is worth about four times as much
    // on an 8-bit converter.
    const double scale = c.ad_bits == 8 ? 1023.0 / 255.0 : 1.0;
    for (int r : {9, 10}) {
      std::string line = row(r);
      EXPECT_NEAR(number_after(line, "low range: "), 7.0, 0.05) << line;
      EXPECT_NEAR(number_after(line, "V ("), 6.83 * scale, 0.1 * scale) << line;
      EXPECT_NEAR(number_after(line, "high range: "), 27.0, 0.2) << line;
      EXPECT_NEAR(number_after(line, "V (", line.find("high")), 26.35 * scale, 0.2 * scale) << line;
    }
    clear_screen(ClearMode::DropPause);
  }
}

}  // namespace
}  // namespace zel
