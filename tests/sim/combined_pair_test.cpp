#include <gtest/gtest.h>

#include "link/control_word.h"
#include "link/line_protocol.h"
#include "platform/platform.h"
#include "sim/scenario.h"
#include "sim/unit_factory.h"
#include "support/sim_unit_test.h"

namespace zel {
namespace {

TEST(CombinedPairScenarioTest, ChannelTwoSharesChannelOnesBattery) {
  std::string error;
  auto s = sim::parse_scenario(
      "[channel 1]\nchemistry = nimh\ncells = 6\ncapacity = 2000\n"
      "[channel 2]\nbattery = combined\nleads = 0.05\n",
      &error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->channels[1].battery, sim::ChannelSetup::Battery::Combined);
  EXPECT_DOUBLE_EQ(s->channels[1].lead_resistance, 0.05);

  struct Bad {
    const char* text;
    const char* error;
  };
  for (const Bad& b : {
           Bad{"[channel 1]\nbattery = combined\n", "2: battery = combined belongs in [channel 2]"},
           Bad{"[channel 2]\nbattery = combined\n", "1: battery = combined needs a pack or a simple "
                                                    "source on channel 1"},
           Bad{"[channel 1]\nshorted = yes\n[channel 2]\nbattery = combined\n",
               "3: battery = combined needs a pack or a simple source on channel 1"},
       }) {
    EXPECT_FALSE(sim::parse_scenario(b.text, &error)) << b.text;
    EXPECT_EQ(error, b.error) << b.text;
  }
}

class CombinedPairTest : public test::SimUnitTest {
 protected:
  sim::Scenario pair_scenario(double lead1, double lead2) {
    sim::Scenario s = sim::default_scenario();
    s.unit.noise = false;
    s.channels[0] = sim::ChannelSetup{};
    s.channels[0].battery = sim::ChannelSetup::Battery::Pack;
    s.channels[0].chemistry = "nimh";
    s.channels[0].cells = 6;
    s.channels[0].capacity_mah = 2000;
    s.channels[0].soc = 0.6;
    s.channels[0].lead_resistance = lead1;
    s.channels[1] = sim::ChannelSetup{};
    s.channels[1].battery = sim::ChannelSetup::Battery::Combined;
    s.channels[1].lead_resistance = lead2;
    return s;
  }
};

TEST_F(CombinedPairTest, BothChannelsLoadAndChargeTheOnePackThroughTheirOwnLeads) {
  use_scenario(pair_scenario(0.02, 0.2));
  auto a = open_analyzer();
  ASSERT_EQ(a->open_status, 0);
  auto& model = *unit().model();
  float v0 = a->measure_battery(0, RangeMode::Auto, 0);
  float v1 = a->measure_battery(1, RangeMode::Auto, 0);
  EXPECT_NEAR(v0, v1, 0.06f);  // no current: both read the pack, within two counts
  const double soc0 = model.terminals(0).state_of_charge();
  EXPECT_DOUBLE_EQ(model.terminals(1).state_of_charge(), soc0);

  // A load on channel 2 alone pulls both readings down; channel 2 sees its
  // leads' drop on top.
  a->set_load(1, LoadBy::Current, 1000);
  float l0 = a->measure_battery(0, RangeMode::Auto, 0);
  float l1 = a->measure_battery(1, RangeMode::Auto, 0);
  EXPECT_LT(l0, v0 - 0.05f);
  EXPECT_NEAR(l0 - l1, 0.2 * model.channel(1).load_ma / 1000, 0.02);

  // Loads on both channels for half an hour: the pack gives the sum.
  a->set_load(0, LoadBy::Current, 500);
  sleep_for(1800 * MICROS_PER_SECOND);
  a->measure_battery(BOTH_CHANNELS, RangeMode::Auto, 0);
  const double gave = model.channel(0).discharged_mah + model.channel(1).discharged_mah;
  EXPECT_NEAR(gave, 0.5 * (model.channel(0).load_ma + model.channel(1).load_ma), 5.0);
  EXPECT_LT(model.terminals(0).state_of_charge(), soc0 - 0.3);
  EXPECT_DOUBLE_EQ(model.terminals(1).state_of_charge(), model.terminals(0).state_of_charge());
  a->set_load(0, LoadBy::Index, 0);
  a->set_load(1, LoadBy::Index, 0);

  // Both chargers full on share the source: the pack gets one source's worth.
  const double soc1 = model.terminals(0).state_of_charge();
  a->set_charge(0, ChargeBy::Code, FULL_CHARGE);
  a->set_charge(1, ChargeBy::Code, FULL_CHARGE);
  a->measure_battery(0, RangeMode::Auto, 0);
  const double both = model.channel(0).charge_ma + model.channel(1).charge_ma;
  EXPECT_NEAR(both, (1185.0 + 1192.0) / 2, 5.0);
  sleep_for(600 * MICROS_PER_SECOND);
  a->measure_battery(0, RangeMode::Auto, 0);
  EXPECT_GT(model.terminals(0).state_of_charge(), soc1 + 0.04);
}

TEST_F(CombinedPairTest, AUnitSwitchedOffLosesItsRegisterAndNothingFlows) {
  sim::Scenario s = pair_scenario(0.02, 0.02);
  s.channels[1] = sim::ChannelSetup{};
  s.faults.push_back({sim::FaultKind::SwitchedOff, 100 * MICROS_PER_SECOND, 200 * MICROS_PER_SECOND, 0});
  use_scenario(s);
  auto a = open_analyzer();
  auto& model = *unit().model();
  a->set_load(0, LoadBy::Current, 1000);
  a->measure_battery(0, RangeMode::Auto, 0);
  EXPECT_GT(model.channel(0).load_ma, 900);
  sleep_for(150 * MICROS_PER_SECOND - sys_clock().now());
  EXPECT_FALSE(a->unit_powered());
  model.advance_to(sys_clock().peek());
  const double before = model.channel(0).discharged_mah;
  sleep_for(199 * MICROS_PER_SECOND - sys_clock().now());
  model.advance_to(sys_clock().peek());
  EXPECT_NEAR(model.channel(0).discharged_mah, before, 0.05);  // only the input divider
  sleep_for(250 * MICROS_PER_SECOND - sys_clock().now());
  EXPECT_TRUE(a->unit_powered());
  // Back on: everything off until a word arrives, whatever the program thinks.
  a->measure_battery(0, RangeMode::Auto, 0);
  EXPECT_EQ(model.register_word(), 0);
  EXPECT_EQ(model.channel(0).load_ma, 0);
  a->reset_unit(1);
  EXPECT_EQ(model.register_word(), read_sp(1));
  a->measure_battery(0, RangeMode::Auto, 0);
  EXPECT_GT(model.channel(0).load_ma, 900);
}

}  // namespace
}  // namespace zel
