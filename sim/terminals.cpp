#include "sim/terminals.h"

#include <algorithm>
#include <cmath>

namespace zel::sim {

namespace {

// A stand-in pack until the cell models are wired in: open-circuit voltage
// straight over the state of charge, charge counted in and out.
class PlainPack final : public Terminals {
 public:
  PlainPack(const ChannelSetup& s) : setup_(s), soc_(s.soc) {
    double per_cell = s.chemistry == "lead" ? 0.012 : 0.02;
    r_ = s.resistance ? *s.resistance : per_cell * s.cells;
    r_ += s.lead_resistance;
  }
  double ocv() const {
    double lo = setup_.chemistry == "lead" ? 1.95 : 1.15;
    double hi = setup_.chemistry == "lead" ? 2.12 : 1.38;
    return setup_.cells * (lo + (hi - lo) * soc_);
  }
  double voltage(double amps) const override { return ocv() + amps * r_; }
  void advance(double seconds, double amps) override {
    soc_ = std::clamp(soc_ + amps * seconds / 3.6 / setup_.capacity_mah, 0.0, 1.0);
  }
  double state_of_charge() const override { return soc_; }

 private:
  ChannelSetup setup_;
  double soc_;
  double r_;
};

}  // namespace

std::unique_ptr<Terminals> make_terminals(const ChannelSetup& setup, double /*ambient_c*/) {
  if (setup.shorted) return std::make_unique<ShortedLeads>(setup.lead_resistance);
  switch (setup.battery) {
    case ChannelSetup::Battery::None:
      return std::make_unique<OpenLeads>();
    case ChannelSetup::Battery::Simple:
      return std::make_unique<SimpleSource>(setup.volts, setup.resistance.value_or(0.05),
                                            setup.lead_resistance);
    case ChannelSetup::Battery::Pack:
      return std::make_unique<PlainPack>(setup);
  }
  return std::make_unique<OpenLeads>();
}

}  // namespace zel::sim
