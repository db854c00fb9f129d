// The simulated unit's own factory calibration: the values its hardware
// really has, and the ZEL.CAL text that describes them. The unit turns
// physical values into counts with these values; the program reads the same
// values back from the text, so the two agree as a real unit and its file do.
//
// Each pair holds the design value and the value measured on this unit, as
// the file gives them. Loads and the charge source are in mA, the
// high-current settings in A (as the file gives them), resistors in ohms.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zel::sim {

struct CalPair {
  float ideal = -1.0f;
  float measured = -1.0f;
  bool operator==(const CalPair&) const = default;
};

struct FactoryBias {
  float bias_a = 0.0f;  // kΩ
  float bias_b = 0.0f;  // nA
  bool operator==(const FactoryBias&) const = default;
};

struct FactoryChannel {
  float max_power = 10.0f;  // W without fan
  std::uint16_t max_load_current = 1500;  // mA
  int overtemp_limit = 60;  // °C without fan
  float fan_on_power = 5.0f;  // W; written only for a unit with a fan
  float fan_overtemp_limit = 50.0f;  // °C
  CalPair charger_v;
  CalPair temp;  // V at 20 °C, two sensors
  std::array<CalPair, 2> volt_scale;  // low and high range
  std::array<CalPair, 16> load;  // mA
  CalPair iamp_gain;
  float iamp_offset = 0.0f;  // mA
  CalPair isource;  // mA
  std::vector<CalPair> high_ichg;  // A, settings 0.. ; empty: none
  std::optional<FactoryBias> ibias;  // else the divider gives the drain
  std::array<float, 4> attn{};  // R1..R4 of the battery input divider
  float ishunt = 0.1f;
  float iamp_res = 9100.0f;
  float ishunt_s = 1.5f;
  float led_r = 2200.0f;
  bool operator==(const FactoryChannel&) const = default;
};

struct FactoryCalibration {
  unsigned version = 3;
  std::string model = "VEREVI";
  unsigned serial_number = 1001;
  bool fan = true;
  int ad_bits = 10;
  int power_supply = 1471;
  std::string comment;  // written only when not empty
  CalPair ad_ref;
  CalPair supply_v;
  std::array<float, 2> supply_r{};  // the supply and charger divider
  std::array<FactoryChannel, 2> channel;
  bool operator==(const FactoryCalibration&) const = default;
};

// What a variant changes from the default unit.
struct FactoryOptions {
  bool fan = true;
  int ad_bits = 10;                // 8 or 10
  bool channels_differ = false;    // channel 2 has its own load table
  bool high_current = false;       // "highIchg:" settings on both channels
  int power_supply = 1471;         // 1471, 15101 or 1
};

FactoryCalibration make_factory_calibration(const FactoryOptions& options = {});

// A variant by name: words joined by '+' or ',', each one of "default",
// "fan", "no_fan", "ad8", "ad10", "channels_differ", "high_current",
// "supply_1471", "supply_15101", "supply_1". False for an unknown word.
bool factory_options_from_name(const std::string& name, FactoryOptions& options);

// The calibration file for the unit, in the ZEL.CAL format.
std::string calibration_file_text(const FactoryCalibration& cal);

}  // namespace zel::sim
