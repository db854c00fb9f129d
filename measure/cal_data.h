// One record of the calibration file ZEL.CAL: the unit's design values
// (`ideal`) or the values measured on this unit (`measured`). The fields keep
// the order and the widths of the file's record; −1 (0xFFFF in the unsigned
// fields) and −1.0 mean that the file did not give the value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "link/channels.h"
#include "measure/charge_codes.h"

namespace zel {

inline constexpr std::uint16_t CAL_UNSET_WORD = 0xFFFF;  // −1 in a 16-bit unsigned field
inline constexpr float CAL_UNSET = -1.0f;
inline constexpr float CAL_DUPLICATE = -2.0f;  // max_power after a second "limits:" line
// What the file's fixed fields can hold (a terminator took the last byte).
inline constexpr std::size_t CAL_MODEL_CHARS = 9;
inline constexpr std::size_t CAL_COMMENT_CHARS = 81;

struct FanRecord {
  float fan_on_power = -1.0f;        // W
  float fan_max_power = -1.0f;       // W
  float fan_overtemp_limit = -1.0f;  // °C
  float fan_on_current = -1.0f;      // mA
  bool operator==(const FanRecord&) const = default;
};

struct IBiasRecord {
  std::int16_t given = -1;
  float bias_a = -1.0f;  // kΩ seen by the battery
  float bias_b = -1.0f;  // nA
  bool operator==(const IBiasRecord&) const = default;
};

// The records after the file data: no keyword sets them.
struct AccessoryRecord {
  float rating = -1.0f;
  float reading = 0.0f;
  std::array<std::int16_t, 3> setting{-1, -1, -1};
  bool operator==(const AccessoryRecord&) const = default;
};

struct ExternalUnitRecord {
  std::int16_t present = 0;
  std::array<std::int16_t, 4> setting{-1, -1, -1, -1};
  float reading = -1.0f;
  bool operator==(const ExternalUnitRecord&) const = default;
};

struct AdditionalChannelRecord {
  std::int16_t kind = 0;
  std::int16_t range = -1;
  std::int16_t ad_input = -1;
  float scale = -1.0f;
  std::string name = "???";  // 3 characters in the record
  std::array<float, 2> threshold{0.0f, 0.0f};
  std::array<float, 2> offset{0.0f, 0.0f};
  bool operator==(const AdditionalChannelRecord&) const = default;
};

template <std::size_t N>
using CalFloats = std::array<float, N>;
inline constexpr CalFloats<2> cal_unset2{-1.0f, -1.0f};

struct CalData {
  std::int16_t leading_word = -1;  // not used
  std::uint16_t version = CAL_UNSET_WORD;
  std::string model;  // at most CAL_MODEL_CHARS
  std::uint16_t serial_number = CAL_UNSET_WORD;
  std::int16_t fan_installed = -1;
  std::int16_t power_supply = -1;
  std::int16_t ad_bits = -1;
  std::int16_t extended_ad = 0;
  std::string comment;  // at most CAL_COMMENT_CHARS
  CalFloats<2> max_power = cal_unset2;
  std::array<std::uint16_t, 2> max_load_current{CAL_UNSET_WORD, CAL_UNSET_WORD};
  std::array<std::int16_t, 2> overtemp_limit{-1, -1};
  std::array<FanRecord, 2> fan{};
  float reserved = -1.0f;
  float ad_ref = -1.0f;
  float supply_v = -1.0f;
  CalFloats<2> charger_v = cal_unset2;
  CalFloats<2> temp = cal_unset2;
  std::array<CalFloats<2>, 2> volt_scale{cal_unset2, cal_unset2};  // [channel][range]
  std::array<CalFloats<NUM_LOAD>, 2> load{};
  CalFloats<2> iamp_gain = cal_unset2;
  CalFloats<2> iamp_offset{0.0f, 0.0f};
  CalFloats<2> isource = cal_unset2;
  std::array<CalFloats<NUM_LOAD>, 2> high_ichg{};  // mA
  std::array<IBiasRecord, 2> ibias{};
  std::array<CalFloats<4>, 2> attn{};  // R1..R4 of the input divider
  CalFloats<2> supply_r = cal_unset2;
  CalFloats<2> ishunt = cal_unset2;
  CalFloats<2> iamp_res = cal_unset2;
  CalFloats<2> ishunt_s = cal_unset2;
  CalFloats<2> led_r = cal_unset2;
  // End of the file data: the plausibility check looks at nothing below.
  std::array<AccessoryRecord, 2> accessory{};
  std::array<ExternalUnitRecord, 2> external_unit{};
  std::array<AdditionalChannelRecord, 2> additional_channel{};

  CalData();
  bool operator==(const CalData&) const = default;

  // The two records as a fresh Calibration holds them.
  static CalData ideal_defaults();
  static CalData measured_defaults();
};

// The fields of CalData by position, for checking one of them.
enum class CalField {
  leading_word,
  version,
  model,
  serial_number,
  fan_installed,
  power_supply,
  ad_bits,
  extended_ad,
  comment,
  max_power,
  max_load_current,
  overtemp_limit,
  fan,
  reserved,
  ad_ref,
  supply_v,
  charger_v,
  temp,
  volt_scale,
  load,
  iamp_gain,
  iamp_offset,
  isource,
  high_ichg,
  ibias,
  attn,
  supply_r,
  ishunt,
  iamp_res,
  ishunt_s,
  led_r,
  last_sidata,
  accessory,
  external_unit,
  additional_channel,
};
inline constexpr int CAL_FIELD_COUNT = static_cast<int>(CalField::additional_channel) + 1;

const char* cal_field_name(CalField field);

}  // namespace zel
