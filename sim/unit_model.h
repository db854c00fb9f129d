// The physics of the simulated unit: what its control word switches (loads,
// chargers on one shared source, ranges, LEDs, fan), the currents through
// each battery, the heat-sink temperatures, and the A/D counts of every
// input, through the unit's own hardware values.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>

#include "platform/clock.h"
#include "sim/faults.h"
#include "sim/terminals.h"
#include "sim/unit_hardware.h"

namespace zel::sim {

struct ChannelReadings {
  double volts = 0;        // at the unit's input
  double load_ma = 0;      // through the load circuit
  double charge_ma = 0;    // from the charger (or the high-current circuit)
  double drain_ma = 0;     // the measuring circuit's own draw
  double battery_ma = 0;   // net, positive into the battery
  double heat_sink_c = 20;
  // Charge that went into and out of the battery through this channel's
  // leads since the start, mAh (the battery's own count, for the observer).
  double charged_mah = 0;
  double discharged_mah = 0;
};

class UnitModel {
 public:
  UnitModel(const UnitHardware& hw, const Scenario& scenario, const FaultSchedule* faults);

  void set_word(std::uint16_t word, Micros now);
  // What the register holds: a unit that lost its power comes back with
  // everything off until it is sent a word again.
  std::uint16_t register_word() const { return lost_power_ ? 0 : word_; }
  bool powered(Micros now) const;
  // Brings the batteries and heat sinks up to `now`.
  void advance_to(Micros now);
  int convert(int input, Micros now);

  const ChannelReadings& channel(int c) const { return ch_[c]; }
  Terminals& terminals(int c) { return *terminals_[c]; }
  const Terminals& terminals(int c) const { return *terminals_[c]; }

  // For an observer that follows the unit second by second: time then
  // moves on in steps that end on every whole simulated second, and the
  // observer is called there with that second (in microseconds).
  void on_second(std::function<void(Micros)> observer) { second_observer_ = std::move(observer); }
  void replace_terminals(int c, std::unique_ptr<Terminals> t);
  bool fan_running(Micros now) const;
  double ambient(Micros now) const;
  const UnitHardware& hardware() const { return hw_; }

  // The battery voltage a count of the battery input stands for is found by
  // the program; these are the inverse conversions.
  double battery_input_volts(int c, double volts) const;

 private:
  void advance_to(Micros now, Micros min_step);
  void solve(Micros now);
  void step_to(Micros now);
  void solve_channel(int c, std::uint16_t word, int chargers, double compliance);
  double input_volts(int input, Micros now);
  int to_counts(double volts);

  UnitHardware hw_;
  const FaultSchedule* faults_;
  double ambient_c_;
  bool noise_;
  std::minstd_rand rng_;
  std::array<std::unique_ptr<Terminals>, 2> terminals_;
  std::array<ChannelReadings, 2> ch_{};
  std::uint16_t word_ = 0;
  bool lost_power_ = false;  // switched off since the last word
  Micros last_ = 0;
  std::function<void(Micros)> second_observer_;
};

}  // namespace zel::sim
