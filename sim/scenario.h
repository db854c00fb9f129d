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

struct ChannelSetup {
  // Combined (channel 2 only): channel 1's battery, wired to both channels
  // in parallel; this channel reaches it through its own leads.
  enum class Battery { None, Simple, Pack, Combined };
  Battery battery = Battery::None;
  // A pack.
  std::string chemistry = "nimh";  // nicd, nimh or lead
  int cells = 6;
  double capacity_mah = 2000;
  double soc = 0.5;
  double temperature_c = -1000;    // below -273: the ambient
  std::optional<WeakCell> weak_cell;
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

// The pack a channel's setup describes, in an air of `ambient_c`.
PackSpec pack_spec_for(const ChannelSetup& c, double ambient_c);

// Parses a scenario text; on error, nullopt and "LINE: what is wrong".
std::optional<Scenario> parse_scenario(const std::string& text, std::string* error);
// Reads a file or a built-in by name ("FILE:LINE: what" on error).
std::optional<Scenario> load_scenario(const std::string& file_or_name, std::string* error);

Scenario default_scenario();
// The built-in scenarios by name; nullopt for an unknown name.
std::optional<Scenario> builtin_scenario(const std::string& name);
std::vector<std::string> builtin_scenario_names();

}  // namespace zel::sim
