// A/D measurement in physical units: battery voltages with automatic range
// switching and optional charger shut-off, currents, supply and charger
// voltages, temperatures, the measuring circuit's own drain, resolution.
// Extends the command layer; holds the unit's calibration.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "link/high_level_interface.h"
#include "measure/calibration.h"

namespace zel {

// A/D inputs of the battery quantities, by channel.
constexpr std::array<int, 2> AD_BATTERY_CURRENT{10, 7};
constexpr std::array<int, 2> AD_CHARGER_VOLTAGE{9, 4};
constexpr std::array<int, 2> AD_BATTERY_VOLTAGE{1, 0};
constexpr int AD_TEMPERATURE = 8;
constexpr int AD_SUPPLY = 6;
constexpr int AD_NO_CHANNEL = 14;
constexpr int BOTH_CHANNELS = 998;  // measure_battery: channels 0 and 1

// The degree sign of the screen and the files (CP437 248) and Celsius.
inline const std::string DEGREES_C = "\xF8" "C";

// measure_battery: automatic range switching, the range held as it is, or
// only computing the range-switching thresholds.
enum class RangeMode { Auto = 0, Held = 1, SetThresholds = 2 };
// read_temperature: degrees Celsius or the sensor input's volts.
enum class TempKind { Degrees = 1, InputVolts = 2 };

class AdInterface : public HighLevelInterface {
 public:
  explicit AdInterface(const PortRequest& request);

  void configure_ad(int bits, int extended);
  void reset_measurement();
  std::int32_t read_raw(int input);
  float input_volts(std::int32_t raw) const;
  // The reading's unit or problem goes to *text when given: "mA", "V",
  // "\xF8" "C", "mV", "undef", "*err", "*OV", "***".
  float convert_reading(std::int32_t raw, int input, std::string* text = nullptr) const;
  float average_reading(int input, std::string* text, int n);
  float full_scale_voltage(int ch, int range);
  // ch 0, 1 or BOTH_CHANNELS; charger 1 switches a charging channel off
  // meanwhile.
  float measure_battery(int ch, RangeMode mode, int charger, std::string* text = nullptr);
  float circuit_drain_ma(int ch, float volts) const;
  float read_temperature(int ch, TempKind kind);
  float resolution(int input, std::string* text = nullptr) const;
  float additional_channel_reading(int index, std::string* text, int mode);

  Calibration cal;
  std::array<float, 2> last_voltage{-2.0f, -2.0f};
  std::uint16_t ad_bits = 0;
  std::uint16_t full_scale = 0;
  std::uint16_t half_scale = 0;
  std::uint16_t ad_width = 0;
  std::uint16_t voltage_decimals = 2;
  std::uint16_t extended_ad = 0;
  std::uint16_t requested_ad_bits = 0;
  struct AdditionalState {
    std::int16_t range = 0;
    float threshold_up = 0, threshold_down = 0;
  };
  std::array<AdditionalState, 2> additional{};
  std::array<float, 2> range_up_threshold{0, 0};
  std::array<float, 2> range_down_threshold{0, 0};

 private:
  float battery_volts(int ch, float v, std::string* text) const;
  // Reads a channel's battery input once: the raw count and the voltage.
  float read_battery(int ch, std::int32_t& raw, std::string* text);
};

}  // namespace zel
