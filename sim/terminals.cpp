#include "sim/terminals.h"

#include <algorithm>
#include <cmath>

#include "platform/exit.h"
#include "platform/platform.h"

namespace zel::sim {

namespace {

// A pack of simulated cells behind its leads.
class PackTerminals final : public Terminals {
 public:
  PackTerminals(const ChannelSetup& s, double ambient_c, unsigned seed)
      : pack_(pack_spec_for(s, ambient_c, seed)), leads_(s.lead_resistance), state_file_(s.state_file) {
    if (!state_file_.empty()) saving_ = on_exit_cleanup([this] { save(); });
  }
  ~PackTerminals() override { save(); }
  PackTerminals(const PackTerminals&) = delete;
  PackTerminals& operator=(const PackTerminals&) = delete;
  double voltage(double amps) const override {
    return pack_.voltage_seen(amps) + amps * leads_;
  }
  void advance(double seconds, double amps) override { pack_.advance(seconds, amps); }
  void set_ambient(double c) override { pack_.set_ambient(c); }
  double battery_temperature() const override { return pack_.temperature_c(); }
  double state_of_charge() const override { return pack_.soc(); }

 private:
  // Once: at the end of the program, or when the unit goes before it.
  void save() {
    if (state_file_.empty()) return;
    PackState st = pack_.state();
    st.saved = sys_clock().local_time();
    std::string why;
    if (!save_pack_state(state_file_, st, &why)) keep_for_terminal("zel: " + why + "\n");
    state_file_.clear();
    saving_.release();
  }

  BatteryPack pack_;
  double leads_;
  std::string state_file_;
  CleanupHandle saving_;
};

// The battery of a combined pair and the two currents through it.
class ParallelBattery {
 public:
  ParallelBattery(std::unique_ptr<Terminals> core, double lead0, double lead1)
      : core_(std::move(core)), leads_{lead0, lead1} {}
  double voltage(int side, double amps) const {
    return core_->voltage(amps + current_[1 - side]) + amps * leads_[side];
  }
  void carry(int side, double amps) { current_[side] = amps; }
  void advance(double seconds) { core_->advance(seconds, current_[0] + current_[1]); }
  Terminals& core() { return *core_; }
  const Terminals& core() const { return *core_; }

 private:
  std::unique_ptr<Terminals> core_;
  double leads_[2];
  double current_[2] = {0, 0};
};

class ParallelSide final : public Terminals {
 public:
  ParallelSide(std::shared_ptr<ParallelBattery> battery, int side)
      : battery_(std::move(battery)), side_(side) {}
  double voltage(double amps) const override { return battery_->voltage(side_, amps); }
  void advance(double seconds, double amps) override {
    battery_->carry(side_, amps);
    if (side_ == 1) battery_->advance(seconds);
  }
  void set_ambient(double c) override { battery_->core().set_ambient(c); }
  double battery_temperature() const override { return battery_->core().battery_temperature(); }
  double state_of_charge() const override { return battery_->core().state_of_charge(); }
  bool shared() const override { return true; }
  void carry(double amps) override { battery_->carry(side_, amps); }

 private:
  std::shared_ptr<ParallelBattery> battery_;
  int side_;
};

}  // namespace

std::array<std::unique_ptr<Terminals>, 2> make_parallel_terminals(const ChannelSetup& source,
                                                                  double lead_ohms_2, double ambient_c,
                                                                  unsigned seed) {
  ChannelSetup bare = source;
  bare.lead_resistance = 0;
  auto battery = std::make_shared<ParallelBattery>(make_terminals(bare, ambient_c, seed),
                                                   source.lead_resistance, lead_ohms_2);
  return {std::make_unique<ParallelSide>(battery, 0), std::make_unique<ParallelSide>(battery, 1)};
}

std::unique_ptr<Terminals> make_terminals(const ChannelSetup& setup, double ambient_c, unsigned seed) {
  if (setup.shorted) return std::make_unique<ShortedLeads>(setup.lead_resistance);
  switch (setup.battery) {
    case ChannelSetup::Battery::None:
    case ChannelSetup::Battery::Combined:  // built with its pair
      return std::make_unique<OpenLeads>();
    case ChannelSetup::Battery::Simple:
      return std::make_unique<SimpleSource>(setup.volts, setup.resistance.value_or(0.05),
                                            setup.lead_resistance);
    case ChannelSetup::Battery::Pack:
      return std::make_unique<PackTerminals>(setup, ambient_c, seed);
  }
  return std::make_unique<OpenLeads>();
}

}  // namespace zel::sim
