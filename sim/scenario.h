// A scenario: which unit variant the simulated unit is, which battery sits on
// each channel and in which state, and which faults happen when. Read from a
// small text file (format in README) or taken from the built-in ones.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "sim/battery/battery_pack.h"
#include "sim/faults.h"

namespace zel::sim {

struct UnitSetup {
  bool fan = true;
  int ad_bits = 10;             // 8 or 10
  bool channels_differ = false; // channel 2's tables differ from channel 1's
  int high_current_for = -1;    // channel (0/1) charged at high current, -1 none
  int power_supply = 1471;      // 1471, 15101 or 1
  unsigned serial_number = 4711;
  double ambient_c = 20.0;
  bool noise = true;
  unsigned seed = 1;
};

inline constexpr double DEFAULT_SPREAD = 0.02;

struct ChannelSetup {
  // Combined (channel 2 only): channel 1's battery, wired to both channels
  // in parallel; this channel reaches it through its own leads.
  enum class Battery { None, Simple, Pack, Combined };
  Battery battery = Battery::None;
  // A pack.
  std::string chemistry = "nimh";  // nicd, nimh, nimh-lsd or lead
  int cells = 6;
  double capacity_mah = 2000;
  double soc = 0.5;
  double temperature_c = -1000;    // below -273: the ambient
  std::optional<WeakCell> weak_cell;
  // How much the cells differ (standard deviation of capacity and
  // resistance, 0.02: 2 %).
  double spread = DEFAULT_SPREAD;
  // A pack with a history: the file it starts from and is written back to
  // when the program ends; the state read from it (load_scenario), or none
  // while the file does not exist yet.
  std::string state_file;
  int state_line = 0;  // where the scenario names it
  std::optional<PackState> state;
  // A simple source (and the open-circuit voltage figure of a pack, unused).
  double volts = 0.0;
  // Internal resistance of the pack or source, ohms; unset: the model's own.
  std::optional<double> resistance;
  double lead_resistance = 0.02;   // both leads together, ohms
  bool shorted = false;            // leads shorted together, no battery
};

struct Scenario {
  std::string name;
  UnitSetup unit;
  std::array<ChannelSetup, 2> channels;
  std::vector<Fault> faults;
};

// The pack a channel's setup describes, in an air of `ambient_c`, its
// cells' spread drawn from `seed`.
PackSpec pack_spec_for(const ChannelSetup& c, double ambient_c, unsigned seed = 1);
// The seed of a channel's pack: from the scenario's seed, another for each
// channel.
unsigned pack_seed(const UnitSetup& unit, int channel);

// Parses a scenario text; on error, nullopt and "LINE: what is wrong". The
// state files are named, not read.
std::optional<Scenario> parse_scenario(const std::string& text, std::string* error);
// Reads a file or a built-in by name ("FILE:LINE: what" on error), and the
// state files it names, each pack then resting from the date it was saved
// until now.
std::optional<Scenario> load_scenario(const std::string& file_or_name, std::string* error);
// Reads the state files of a parsed scenario (load_scenario does); the
// scenario's own errors name `scenario_name`.
bool load_pack_states(Scenario& s, const std::string& scenario_name, std::string* error);

Scenario default_scenario();
// The built-in scenarios by name; nullopt for an unknown name.
std::optional<Scenario> builtin_scenario(const std::string& name);
std::vector<std::string> builtin_scenario_names();

}  // namespace zel::sim
