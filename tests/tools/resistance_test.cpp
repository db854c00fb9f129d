#include <gtest/gtest.h>

#include <fstream>

#include "link/control_word.h"
#include "ui/console_helpers.h"
#include "sim/factory_calibration.h"
#include "sim/terminals.h"
#include "support/sim_unit_test.h"
#include "tool_test.h"
#include "tools/unit_tool.h"
#include "tools/voltmeter.h"

namespace zel {
namespace {

using test::contains;
using test::number_after;
using test::source;

// The resistance measurement of the voltmeter, against plain sources whose
// resistance the scenario sets. The unit sees the battery and its leads in
// series: "Total Resistance" is both, "Calibrated Resistance" the battery's
// own once the leads were measured shorted.
class ResistanceTest : public test::SimUnitTest {
 protected:
  // Measures channel ch with the keys given (the last one after the
  // measurement's dozen seconds); the screen text afterwards.
  std::string measure(int ch, const std::string& script) {
    UnitTool tool;
    EXPECT_EQ(tool.count, 1);
    if (tool.count == 0) return {};
    tool.analyzer->reset_analyzer(0);
    clear_screen(ClearMode::Wipe);
    if (prepare) prepare(*tool.analyzer);
    type(script);
    measure_resistance(*tool.analyzer, ch);
    EXPECT_EQ(unit().control_word() & (LOAD_UNIT[ch] * 15 | CHARGER_MASK[ch]), 0)
        << "load and charger are off afterwards";
    return screen_text();
  }

  // Shorted leads on channel ch for the lead calibration; once the charger
  // has been switched off again, the battery is connected in their place.
  void calibrate_then_connect(int ch, const sim::ChannelSetup& battery) {
    bool charged = false;
    unit().on_word([this, ch, battery, charged](std::uint16_t w) mutable {
      if (w & CHARGER_MASK[ch]) {
        charged = true;
      } else if (charged) {
        charged = false;
        unit().model()->replace_terminals(ch, sim::make_terminals(battery, 20.0));
      }
    });
  }

  std::function<void(Analyzer&)> prepare;
};

TEST_F(ResistanceTest, WithoutLeadCalibration) {
  use_scenario(test::scenario_with(source(4.8, 0.3, 0.1)));
  std::string s = measure(0, "x @+30s y @+31s");
  EXPECT_TRUE(contains(s, "\nMeasuring battery load resistance of chan 1.\n\n"
                          "Lead calibration:\n"
                          "Short battery connector leads together (NOT BATTERY!)\n"
                          "Press 'm' to measure, otherwise this step is skipped\n"
                          "No load: "))
      << s;
  // The leads and the source drop 0.4 V at 1.5 A.
  EXPECT_NEAR(number_after(s, "\nNo load: "), 4.8, 0.01) << s;
  EXPECT_NEAR(number_after(s, "\nNominal load: ... 201mA, "), 4.8 - 0.4 * 0.2014, 0.01) << s;
  EXPECT_NEAR(number_after(s, "\nHigh load: ... 1503mA, "), 4.8 - 0.4 * 1.503, 0.01) << s;
  EXPECT_NEAR(number_after(s, "Total Resistance: "), 0.4, 0.04) << s;
  EXPECT_TRUE(contains(s, "\xCE\xA9.\n")) << "the ohm sign";
  EXPECT_FALSE(contains(s, "Calibrated Resistance: ")) << s;
  EXPECT_FALSE(contains(s, "Wire resistance")) << s;
  EXPECT_FALSE(contains(s, "WARNING")) << s;
}

TEST_F(ResistanceTest, LeadCalibrationIsTakenOff) {
  struct Case {
    int ch;
    int ad_bits;
    double volts, ohms, lead_ohms;
    double tolerance;  // relative
  };
  const Case cases[] = {
      {0, 10, 4.8, 0.3, 0.1, 0.1},
      {1, 10, 6.0, 0.45, 0.05, 0.1},
      {0, 10, 4.8, 0.2, 0.2, 0.1},
      // One count of an 8-bit converter is 27 mV: only larger figures hold.
      {0, 8, 4.8, 0.5, 0.3, 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "channel " << c.ch << ", " << c.ad_bits << " bits, "
                                    << c.ohms << " + " << c.lead_ohms << " ohm");
    sim::ChannelSetup shorted = source(c.volts, c.ohms, c.lead_ohms);
    shorted.shorted = true;
    sim::Scenario s = test::scenario_with(c.ch == 0 ? shorted : sim::ChannelSetup{},
                                          c.ch == 1 ? shorted : sim::ChannelSetup{});
    s.unit.ad_bits = c.ad_bits;
    use_scenario(s);
    calibrate_then_connect(c.ch, source(c.volts, c.ohms, c.lead_ohms));
    std::string text = measure(c.ch, "m <space> @+30s y @+31s");
    unit().on_word({});
    // The charge source's current of the channel, by its calibration.
    const char* at = c.ch == 0 ? "At 1185mA, voltage goes from 0.0" : "At 1192mA, voltage goes from 0.0";
    EXPECT_TRUE(contains(text, at) && contains(text, "V which gives:\n")) << text;
    EXPECT_NEAR(number_after(text, "Wire resistance = "), c.lead_ohms, c.lead_ohms * c.tolerance) << text;
    EXPECT_FALSE(contains(text, "WARNING")) << text;
    EXPECT_TRUE(contains(text, "Now connect battery then press any key.\nNo load: ")) << text;
    double total = c.ohms + c.lead_ohms;
    EXPECT_NEAR(number_after(text, "Total Resistance: "), total, total * c.tolerance) << text;
    EXPECT_NEAR(number_after(text, "Calibrated Resistance: "), c.ohms, c.ohms * c.tolerance) << text;
  }
}

TEST_F(ResistanceTest, LeadCalibrationWithACellModelPack) {
  sim::ChannelSetup pack;
  pack.battery = sim::ChannelSetup::Battery::Pack;
  pack.chemistry = "nicd";
  pack.cells = 4;
  pack.capacity_mah = 1000;
  pack.soc = 0.5;
  pack.resistance = 0.2;
  pack.lead_resistance = 0.1;
  sim::ChannelSetup shorted = pack;
  shorted.shorted = true;
  use_scenario(test::scenario_with(shorted));
  calibrate_then_connect(0, pack);
  std::string text = measure(0, "m <space> @+30s y @+31s");
  unit().on_word({});
  EXPECT_NEAR(number_after(text, "Wire resistance = "), 0.1, 0.01) << text;
  EXPECT_NEAR(number_after(text, "Total Resistance: "), 0.3, 0.03) << text;
  EXPECT_NEAR(number_after(text, "Calibrated Resistance: "), 0.2, 0.02) << text;
}

TEST_F(ResistanceTest, ABatteryOnTheLeadsDuringCalibrationIsWarnedOf) {
  use_scenario(test::scenario_with(source(4.8, 0.3, 0.1)));
  std::string s = measure(0, "M <space> @+30s y @+31s");
  EXPECT_TRUE(contains(s, "At 1185mA, voltage goes from 4.")) << s;
  EXPECT_TRUE(contains(s, "WARNING: You're not susposed to have battery connected during calibration!\n"
                          "Now connect battery then press any key.\n"))
      << s;
}

// The cell models' pack: the resistance the scenario sets, plus the leads,
// within 10 %.
TEST_F(ResistanceTest, APackShowsTheResistanceTheScenarioSets) {
  sim::ChannelSetup pack;
  pack.battery = sim::ChannelSetup::Battery::Pack;
  pack.chemistry = "nimh";
  pack.cells = 4;
  pack.capacity_mah = 2000;
  pack.soc = 0.6;
  pack.resistance = 0.3;
  pack.lead_resistance = 0.05;
  use_scenario(test::scenario_with(pack));
  std::string s = measure(0, "x @+30s y @+31s");
  double r = number_after(s, "Total Resistance: ");
  EXPECT_NEAR(r, 0.35, 0.035) << s;
  EXPECT_FALSE(contains(s, "WARNING")) << s;
}

TEST_F(ResistanceTest, NoBatteryGivesNoFigure) {
  use_scenario(test::scenario_with(sim::ChannelSetup{}));
  std::string s = measure(0, "x @+30s y @+31s");
  EXPECT_TRUE(contains(s, "\nHigh load: ... 1503mA, 0.000V\n"
                          "WARNING: Battery voltage is too low for meaningful results!\n"
                          "You need at least two cells for testing internal resistance\n"
                          "Unable to measure resistance.\n"))
      << s;
  EXPECT_FALSE(contains(s, "Total Resistance")) << s;
}

TEST_F(ResistanceTest, OneCellCannotCarryTheHighLoad) {
  use_scenario(test::scenario_with(source(1.25, 0.05, 0.02)));
  std::string s = measure(0, "x @+30s y @+31s");
  EXPECT_TRUE(contains(s, "WARNING: Battery voltage is too low for meaningful results!\n")) << s;
}

// A calibration whose nominal and high load steps carry the same current.
TEST_F(ResistanceTest, EqualLoadCurrentsGiveNoFigure) {
  use_scenario(test::scenario_with(source(4.8, 0.3, 0.1)));
  sim::FactoryCalibration cal = sim::make_factory_calibration();
  cal.channel[0].load[3] = {200.0f, 200.0f};
  cal.channel[0].load[15] = {200.0f, 200.0f};
  std::ofstream("ZEL.CAL") << sim::calibration_file_text(cal);
  std::string s = measure(0, "x @+30s y @+31s");
  EXPECT_TRUE(contains(s, "\nNominal load: ... 200mA, ")) << s;
  EXPECT_TRUE(contains(s, "\nHigh load: ... 200mA, ")) << s;
  EXPECT_TRUE(contains(s, "\nUnable to measure resistance.\n")) << s;
  EXPECT_FALSE(contains(s, "Total Resistance")) << s;
}

// No current in the lead calibration gives no lead resistance to take off.
TEST_F(ResistanceTest, ALeadCalibrationWithoutCurrentIsNotUsed) {
  sim::ChannelSetup shorted = source(4.8, 0.3, 0.1);
  shorted.shorted = true;
  use_scenario(test::scenario_with(shorted));
  calibrate_then_connect(0, source(4.8, 0.3, 0.1));
  prepare = [](Analyzer& a) { a.cal.measured.isource[0] = 0; };
  std::string s = measure(0, "m <space> @+30s y @+31s");
  unit().on_word({});
  EXPECT_TRUE(contains(s, "At 0mA, voltage goes from ")) << s;
  EXPECT_TRUE(contains(s, "No current flowed, so the wire resistance is unknown.\n")) << s;
  EXPECT_FALSE(contains(s, "Wire resistance = ")) << s;
  EXPECT_NEAR(number_after(s, "Total Resistance: "), 0.4, 0.04) << s;
  EXPECT_FALSE(contains(s, "Calibrated Resistance: ")) << s;
}

// From the voltmeter: '2' measures channel 2, and the page comes back.
TEST_F(ResistanceTest, FromTheVoltmeter) {
  use_scenario(test::scenario_with(source(4.8, 0.3), source(5.0, 0.25, 0.05)));
  std::string measuring;
  bool high_load[2] = {false, false};
  unit().on_word([&](std::uint16_t w) {
    for (int ch = 0; ch < 2; ++ch) high_load[ch] |= load_index_of_word(w, ch) == 15;
    std::string s = screen_text();
    if (contains(s, "Measuring")) measuring = s;
  });
  UnitTool tool;
  ASSERT_EQ(tool.count, 1);
  type("@+1s 2 x @+30s y @+32s <esc>");
  run_voltmeter(tool);
  unit().on_word({});
  EXPECT_TRUE(contains(measuring, "Measuring battery load resistance of chan 2.")) << measuring;
  EXPECT_TRUE(contains(measuring, "High load: ... 1494mA, 4.")) << measuring;
  EXPECT_FALSE(high_load[0]);
  EXPECT_TRUE(high_load[1]);
  EXPECT_EQ(row(2), " ZEL VOLTMETER");
  EXPECT_FALSE(contains(screen_text(), "Measuring"));
}

}  // namespace
}  // namespace zel
