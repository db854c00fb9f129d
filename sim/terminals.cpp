#include "sim/terminals.h"

#include <algorithm>
#include <cmath>

namespace zel::sim {

namespace {

// A pack of simulated cells behind its leads.
class PackTerminals final : public Terminals {
 public:
  PackTerminals(const ChannelSetup& s, double ambient_c)
      : pack_(pack_spec_for(s, ambient_c)), leads_(s.lead_resistance) {}
  double voltage(double amps) const override {
    return pack_.terminal_voltage(amps) + amps * leads_;
  }
  void advance(double seconds, double amps) override { pack_.advance(seconds, amps); }
  void set_ambient(double c) override { pack_.set_ambient(c); }
  double battery_temperature() const override { return pack_.temperature_c(); }
  double state_of_charge() const override { return pack_.soc(); }

 private:
  BatteryPack pack_;
  double leads_;
};

}  // namespace

std::unique_ptr<Terminals> make_terminals(const ChannelSetup& setup, double ambient_c) {
  if (setup.shorted) return std::make_unique<ShortedLeads>(setup.lead_resistance);
  switch (setup.battery) {
    case ChannelSetup::Battery::None:
      return std::make_unique<OpenLeads>();
    case ChannelSetup::Battery::Simple:
      return std::make_unique<SimpleSource>(setup.volts, setup.resistance.value_or(0.05),
                                            setup.lead_resistance);
    case ChannelSetup::Battery::Pack:
      return std::make_unique<PackTerminals>(setup, ambient_c);
  }
  return std::make_unique<OpenLeads>();
}

}  // namespace zel::sim
