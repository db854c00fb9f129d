// Tests of the channel engine on the simulated unit: a BatteryTest set up
// by hand as the test set-up leaves it, and a small stand-in for the main
// loop that runs the engine's tasks on the simulated clock (the share tick
// on every second timer tick, the state step every PeriodState seconds,
// the accounting every 4, the float regulation every 27 and the safety
// checks every 3 seconds).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "battery_test/battery_test.h"
#include "battery_test/channel_engine.h"
#include "sim/unit_model.h"
#include "support/sim_unit_test.h"

namespace zel::test {

// A scenario with one pack (or none) per channel.
sim::ChannelSetup pack(const char* chemistry, int cells, double mah, double soc);
sim::Scenario scenario_of(const sim::ChannelSetup& ch1, const sim::ChannelSetup& ch2 = {});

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
  // The unit reset and the test start, after the positions were added.
  void start();

  // Runs the loop for so many seconds of test time, or until `done` holds
  // after a second's tasks (checked every second). Returns the seconds run.
  std::uint32_t run(std::uint32_t seconds, const std::function<bool()>& done = {});
  // The final step of every position.
  void end_test();

  std::string results() const;
  // Record lines beginning with `prefix`.
  std::vector<std::string> records(const std::string& prefix) const;
  sim::UnitModel& model();
  const sim::ChannelReadings& pack_side(int channel) { return model().channel(channel); }

  std::unique_ptr<BatteryTest> test;
  std::string results_path;
  std::uint32_t period_state = 1;

 private:
  std::uint32_t prev_elapsed_ = 0;
  Micros start_us_ = 0;
  Micros next_tick_ = 0;
  int tick_count_ = 0;
  TaskTimers timers_;
  bool first_pass_ = true;
};

}  // namespace zel::test
