// One channel's test parameters, named by the keys of its .bap file: what
// the pack is, how it is discharged, how long it recovers and how it is
// charged. The widths are those of the file's fields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zel {

// The profile is meant for either channel.
constexpr std::int16_t ANY_CHANNEL = 998;
// No quick charge exit temperature.
constexpr std::int16_t NO_EXIT_TEMP = 1000;
// What a description can hold (the record's 62 bytes, the NUL included).
constexpr std::size_t DESC_CHARS = 61;

// cell_type values.
constexpr std::int16_t NICD = 0;
constexpr std::int16_t NIMH = 1;
constexpr std::int16_t LEAD_ACID = 2;
constexpr std::int16_t CELL_NOT_SET = 3;

// charge_type values.
constexpr std::int16_t CHARGE_TIMED = 0;
constexpr std::int16_t CHARGE_VOLTAGE = 1;
constexpr std::int16_t CHARGE_PEAK = 2;
constexpr std::int16_t CHARGE_NONE = 3;

struct InflectionParams {
  std::array<std::int16_t, 3> ints{3, 2, 10};
  std::array<float, 3> reals{0.8f, 0.5f, 0.7f};
  bool operator==(const InflectionParams&) const = default;
};

struct BatteryProfile {
  std::string file_name;  // the name it was read or last written under
  std::string open_path;  // where it was really read from
  std::string desc;       // at most DESC_CHARS
  std::int32_t rated_cap = 0;  // mAh
  std::int16_t cell_type = CELL_NOT_SET;
  std::int16_t n_cells = 0;  // 0: the battery test asks
  std::int16_t chan = ANY_CHANNEL;
  std::int16_t n_combined = 1;  // 2: combined with the other channel
  float cell_co_vpc = 0.0f;  // discharge cutoff, V per cell
  float cell_fc_vpc = 0.0f;  // full charge, V per cell; 0 or less: not set
  std::uint16_t iload = 0;   // mA
  float rload = 0.0f;        // external resistive load, ohms; 0: none
  std::uint16_t period_dis = 0;  // s; 0: no samples
  std::int16_t ext_switch = 0;   // 998: the channel's own unit
  std::array<std::int16_t, 2> ext_iamp{0, 0};  // in use, range index
  std::int16_t charge_type = CHARGE_NONE;
  std::uint16_t recover_sec = 0;
  std::uint16_t charge_quick_min = 0;
  std::uint16_t charge_stand_min = 0;
  // Current codes (see measure/calibration.h current_ma).
  std::uint16_t isource_quick = 0;
  std::uint16_t isource_stand = 0;
  std::uint16_t isource_trick = 0;
  float float_charge = 0.0f;  // V per cell
  float float_trick = 0.0f;   // V per cell
  std::uint16_t period_charge = 0;  // s; 0: no samples
  float delta_peak_v = 0.0f;        // V per cell
  std::uint16_t delta_peak_min_sec = 0;
  std::int16_t qcharge_exit_temp = NO_EXIT_TEMP;  // °C
  std::int16_t inflection = 0;  // bit 0: inflection termination on
  InflectionParams inflection_params;
  std::int16_t write_extemp = 0;
  std::int16_t write_current = 0;

  bool operator==(const BatteryProfile&) const = default;
};

}  // namespace zel
