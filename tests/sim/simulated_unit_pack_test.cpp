#include <gtest/gtest.h>

#include "link/control_word.h"
#include "sim/unit_factory.h"
#include "support/sim_unit_test.h"

namespace zel {
namespace {

class SimulatedUnitPackTest : public test::SimUnitTest {
 protected:
  sim::Scenario one_pack(const char* chemistry, int cells, double mah, double soc) {
    sim::Scenario s = sim::default_scenario();
    s.unit.noise = false;
    s.channels[0] = sim::ChannelSetup{};
    s.channels[0].battery = sim::ChannelSetup::Battery::Pack;
    s.channels[0].chemistry = chemistry;
    s.channels[0].cells = cells;
    s.channels[0].capacity_mah = mah;
    s.channels[0].soc = soc;
    s.channels[0].lead_resistance = 0.05;
    return s;
  }
};

TEST_F(SimulatedUnitPackTest, LoadAndChargerCurrentsFlowThroughThePack) {
  use_scenario(one_pack("nicd", 4, 1000, 0.5));
  auto a = open_analyzer();
  ASSERT_EQ(a->open_status, 0);
  auto& model = *unit().model();
  float rest = a->measure_battery(0, RangeMode::Auto, 0);
  EXPECT_GT(rest, 4.6f);
  EXPECT_LT(rest, 5.4f);
  double soc0 = model.terminals(0).state_of_charge();

  // A load pulls the terminal voltage down by its current through the pack
  // and the leads, at once.
  a->set_load(0, LoadBy::Current, 1000);
  float loaded = a->measure_battery(0, RangeMode::Auto, 0);
  EXPECT_LT(loaded, rest - 0.05f);
  EXPECT_NEAR(model.channel(0).load_ma, a->load_setting(0, LoadQuery::MeasuredMa), 1.0);
  sleep_for(600 * MICROS_PER_SECOND);  // ten minutes at 1 A
  a->measure_battery(0, RangeMode::Auto, 0);
  EXPECT_NEAR(model.terminals(0).state_of_charge(), soc0 - 1000.0 / 6 / 1000, 0.02);
  a->set_load(0, LoadBy::Index, 0);

  // The charger, full on, puts charge back and lifts the voltage.
  a->set_charge(0, ChargeBy::Code, FULL_CHARGE);
  float charging = a->measure_battery(0, RangeMode::Auto, 0);
  EXPECT_GT(charging, rest);
  double soc1 = model.terminals(0).state_of_charge();
  sleep_for(1800 * MICROS_PER_SECOND);
  a->measure_battery(0, RangeMode::Auto, 0);
  EXPECT_GT(model.terminals(0).state_of_charge(), soc1 + 0.4);
  // The pack warms, but the unit's temperature input reads its heat sink.
  EXPECT_GT(model.terminals(0).battery_temperature(), 20.0);
  EXPECT_NEAR(a->read_temperature(0, TempKind::Degrees), model.channel(0).heat_sink_c, 0.6f);
}

TEST_F(SimulatedUnitPackTest, ALoadFallsOffWhenTheBatteryCannotHoldIt) {
  use_scenario(one_pack("nimh", 1, 2000, 0.02));  // one nearly empty cell
  auto a = open_analyzer();
  a->set_load(0, LoadBy::Current, 1500);
  a->measure_battery(0, RangeMode::Auto, 0);
  const auto& ch = unit().model()->channel(0);
  EXPECT_LT(ch.load_ma, 1500 * 0.9);
  EXPECT_GE(ch.volts + 1e-6, 0.33 + ch.load_ma / 1000.0 - 0.01);
}

TEST_F(SimulatedUnitPackTest, EveryBuiltInScenarioBuildsItsUnit) {
  for (const auto& name : sim::builtin_scenario_names()) {
    auto unit = sim::make_simulated_unit(*sim::builtin_scenario(name));
    ASSERT_NE(unit, nullptr) << name;
    EXPECT_FALSE(unit->factory_calibration().empty()) << name;
  }
  std::string error;
  EXPECT_FALSE(sim::parse_scenario("[channel 2]\nchemistry = nimh\ncapacity = 10\nweak_cell = 9 0.5\n"
                                   "cells = 4\n",
                                   &error));
  EXPECT_EQ(error.rfind("1: ", 0), 0u) << error;
}

}  // namespace
}  // namespace zel
