// Tests of the channel engine on the simulated unit: a BatteryTest set up
// by hand as the test set-up leaves it. The tests step the engine by hand,
// or run it in the real main loop (loop_fixture.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "battery_run/battery_run.h"
#include "battery_run/channel_engine.h"
#include "sim/unit_model.h"
#include "support/sim_unit_test.h"

namespace zel::test {

// A scenario with one pack (or none) per channel.
sim::ChannelSetup pack(const char* chemistry, int cells, double mah, double soc);
sim::Scenario scenario_of(const sim::ChannelSetup& ch1, const sim::ChannelSetup& ch2 = {});
// A stiff simple source of `volts` (10 mOhm).
inline sim::ChannelSetup source(double volts) {
  sim::ChannelSetup s;
  s.battery = sim::ChannelSetup::Battery::Simple;
  s.volts = volts;
  s.resistance = 0.01;
  return s;
}

class EngineTest : public SimUnitTest {
 protected:
  void TearDown() override;

  // Opens the test on the scenario (the unit is built from it).
  void open_test(const sim::Scenario& s);
  // The example profile of that name from the program's data folder.
  BatteryProfile example(const std::string& name);
  // Adds a position on unit channel `channel` with the profile, as the
  // set-up would: the first state, cells and cutoff, the cycle records.
  int add_position(int channel, const BatteryProfile& profile, int combined = NEITHER,
                   int cycles = 1, bool just_charge = false);
  // The unit reset and the test start, after the positions were added,
  // for tests that step the engine by hand.
  void start();

  std::string results() const;
  // Record lines beginning with `prefix`.
  std::vector<std::string> records(const std::string& prefix) const;
  sim::UnitModel& model();
  const sim::ChannelReadings& pack_side(int channel) { return model().channel(channel); }

  std::unique_ptr<BatteryTest> test;
  std::string results_path;
  std::uint32_t period_state = 1;
};

}  // namespace zel::test
