// What hangs on a channel's terminals, seen from the unit's input: the
// voltage there for a given current (positive into the battery), and how it
// changes as time passes with that current.
#pragma once

#include <array>
#include <memory>

#include "sim/scenario.h"

namespace zel::sim {

class Terminals {
 public:
  virtual ~Terminals() = default;
  virtual double voltage(double amps) const = 0;
  virtual void advance(double seconds, double amps) = 0;
  virtual void set_ambient(double) {}
  // For the observer: what the battery itself is doing.
  virtual double battery_temperature() const { return -1000; }
  virtual double state_of_charge() const { return -1; }
  // Nothing connected: a charger drives its full compliance voltage.
  virtual bool open_circuit() const { return false; }
  // One battery wired to both channels: the other channel's current flows
  // through it too, so the two channels are solved together.
  virtual bool shared() const { return false; }
  // The current solved for this channel now (shared batteries keep it).
  virtual void carry(double) {}
};

// A fixed open-circuit voltage behind an internal resistance and the leads.
class SimpleSource final : public Terminals {
 public:
  SimpleSource(double volts, double internal_ohms, double lead_ohms)
      : volts_(volts), r_(internal_ohms + lead_ohms) {}
  double voltage(double amps) const override { return volts_ + amps * r_; }
  void advance(double, double) override {}

 private:
  double volts_, r_;
};

// The two leads touching each other: only their resistance.
class ShortedLeads final : public Terminals {
 public:
  explicit ShortedLeads(double lead_ohms) : r_(lead_ohms) {}
  double voltage(double amps) const override { return amps > 0 ? amps * r_ : 0.0; }
  void advance(double, double) override {}

 private:
  double r_;
};

class OpenLeads final : public Terminals {
 public:
  double voltage(double) const override { return 0.0; }
  void advance(double, double) override {}
  bool open_circuit() const override { return true; }
};

// Builds what a scenario puts on a channel; a pack's cells differ as drawn
// from `seed`. A pack with a state file writes its state there when the
// program ends (or when it goes first).
std::unique_ptr<Terminals> make_terminals(const ChannelSetup& setup, double ambient_c,
                                          unsigned seed = 1);

// A combined pair: the battery of `source` wired to both channels in
// parallel, channel 1 through the leads of `source`, channel 2 through
// lead_ohms_2. Each side's voltage is the battery's at the sum of both
// currents plus its own leads' drop. The battery moves on once per step,
// when channel 2's side advances (the model advances channel 1 first).
std::array<std::unique_ptr<Terminals>, 2> make_parallel_terminals(const ChannelSetup& source,
                                                                  double lead_ohms_2, double ambient_c,
                                                                  unsigned seed = 1);

}  // namespace zel::sim
