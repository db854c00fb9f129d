// Extreme but legal profiles and a misbehaving unit through the main loop:
// nothing crashes or divides by zero, and at the end no load or charger
// is left on.
#include <gtest/gtest.h>

#include <functional>

#include "link/line_protocol.h"
#include "loop_fixture.h"

namespace zel::test {
namespace {

// The loads and chargers of the control word.
constexpr std::uint16_t LOADS_AND_CHARGERS = 0x11FF;

struct BadInput {
  const char* what;
  std::function<void(BatteryProfile&)> profile;
  std::function<void(sim::Scenario&, Micros now)> scenario;
  int combined = NEITHER;
  bool high_current = false;
};

sim::ChannelSetup source(double volts) {
  sim::ChannelSetup s;
  s.battery = sim::ChannelSetup::Battery::Simple;
  s.volts = volts;
  return s;
}

std::vector<BadInput> cases() {
  auto none = [](sim::Scenario&, Micros) {};
  auto fault = [](sim::FaultKind kind, int seconds = 180) {
    return [kind, seconds](sim::Scenario& s, Micros now) {
      s.faults.push_back({kind, now + 120 * MICROS_PER_SECOND, now + (120 + seconds) * MICROS_PER_SECOND, 0});
    };
  };
  return {
      {"a cutoff above the pack's voltage", [](BatteryProfile& p) { p.cell_co_vpc = 2.5f; }, none},
      {"no recovery and no quick charge",
       [](BatteryProfile& p) {
         p.cell_co_vpc = 2.5f;
         p.recover_sec = 0;
         p.charge_quick_min = 0;
       },
       none},
      {"delta peak at its limits, no minimum time",
       [](BatteryProfile& p) {
         p.cell_co_vpc = 2.5f;
         p.recover_sec = 0;
         p.charge_type = CHARGE_PEAK;
         p.delta_peak_v = 0.016f;
         p.delta_peak_min_sec = 0;
       },
       none},
      {"inflection parameters at their low limits",
       [](BatteryProfile& p) {
         p.cell_co_vpc = 2.5f;
         p.recover_sec = 0;
         p.charge_type = CHARGE_PEAK;
         p.delta_peak_v = 0.0f;
         p.inflection = 1;
         p.inflection_params = {{1, 1, 1}, {0.0f, 0.01f, 0.01f}};
       },
       none},
      {"inflection parameters at their high limits",
       [](BatteryProfile& p) {
         p.cell_co_vpc = 2.5f;
         p.recover_sec = 0;
         p.charge_type = CHARGE_PEAK;
         p.inflection = 1;
         p.inflection_params = {{99, 99, 100}, {100.0f, 1.0f, 1.0f}};
       },
       none},
      {"full-on currents everywhere, constant voltage",
       [](BatteryProfile& p) {
         p.cell_co_vpc = 2.5f;
         p.recover_sec = 0;
         p.charge_type = CHARGE_VOLTAGE;
         p.isource_quick = p.isource_stand = p.isource_trick = FULL_CHARGE;
         p.float_charge = 1.40f;
         p.float_trick = 1.38f;
         p.charge_quick_min = 2;
         p.charge_stand_min = 5;
       },
       none},
      {"a load beyond every step", [](BatteryProfile& p) { p.iload = 65535; }, none},
      {"high-current charge codes",
       [](BatteryProfile& p) {
         p.cell_co_vpc = 2.5f;
         p.recover_sec = 0;
         p.isource_quick = 65003;
         p.isource_stand = 65015;
         p.isource_trick = 65001;
         p.charge_quick_min = 3;
         p.charge_stand_min = 3;
       },
       [](sim::Scenario& s, Micros) {
         s.unit.high_current_for = 0;
         s.channels[1] = sim::ChannelSetup{};
       },
       NEITHER, true},
      {"readings that fail in a discharge", [](BatteryProfile&) {}, fault(sim::FaultKind::BrokenFrames)},
      {"readings at full scale in a discharge", [](BatteryProfile&) {}, fault(sim::FaultKind::FullScale)},
      {"readings at full scale in a peak charge",
       [](BatteryProfile& p) {
         p.cell_co_vpc = 2.5f;
         p.recover_sec = 0;
         p.charge_type = CHARGE_PEAK;
         p.delta_peak_v = 0.004f;
       },
       fault(sim::FaultKind::FullScale)},
      {"a stuck unit", [](BatteryProfile&) {}, fault(sim::FaultKind::StuckBusy, 20)},
      {"a combined pair whose leads read 1.5 V apart", [](BatteryProfile& p) { p.iload = 2000; },
       [](sim::Scenario& s, Micros) { s.channels = {source(7.0), source(8.5)}; }, 1},
  };
}

class BadInputTest : public LoopTest, public ::testing::WithParamInterface<int> {};

TEST_P(BadInputTest, NothingBreaksAndNothingStaysOn) {
  const BadInput c = cases()[static_cast<std::size_t>(GetParam())];
  SCOPED_TRACE(c.what);
  sim::Scenario s = scenario_of(pack("nimh", 6, 2000, 0.5), pack("nimh", 6, 2000, 0.5));
  c.scenario(s, clock().now());
  open_test(s);
  BatteryProfile bp = example("nimh2000.bap");
  bp.charge_quick_min = 5;
  bp.charge_stand_min = 5;
  c.profile(bp);
  add_position(0, bp, c.combined);
  test->high_current = c.high_current ? 1 : 0;
  begin();
  ASSERT_EQ(run_loop("@+25m <Esc> @+1s <Esc>"), 0);
  EXPECT_NE(test->Active[0].voltage, NO_READING);  // the unit came back
  finish();
  EXPECT_EQ(read_sp(1) & LOADS_AND_CHARGERS, 0) << std::hex << read_sp(1);
  EXPECT_EQ(records("*battery_test 0 ").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInputTest, ::testing::Range(0, static_cast<int>(cases().size())));

}  // namespace
}  // namespace zel::test
