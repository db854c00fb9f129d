/*
 * Builds the two starting calibration records and names their fields. Values the file never gives
 * must stay recognisable as unset, so the constructor covers what the member initialisers leave at
 * zero, and the two factories add their own presets on top.
 */
#include "measure/cal_data.h"

namespace zel {

// The braces in the header zero these nested tables, and 0.0 would pass for a value the file gave.
CalData::CalData() {
  for (int c = 0; c < NUM_CHAN; ++c) {
    load[c].fill(CAL_UNSET);
    high_ichg[c].fill(CAL_UNSET);
    attn[c].fill(CAL_UNSET);
  }
}

CalData CalData::ideal_defaults() {
  CalData d;
  d.version = 3;
  d.temp = {1.3f, 1.3f};  // two sensors of 0.65 V at 20 °C
  return d;
}

// Each ibias starts as 0, not given; an "ibias_kRnA:" line turns it to 1.
CalData CalData::measured_defaults() {
  CalData d;
  d.serial_number = 0;
  for (auto& b : d.ibias) b.given = 0;
  d.ishunt_s = {1.5f, 1.5f};
  return d;
}

// Names stand in CalField order; an enumerator added without its name shifts the later ones or
// leaves a null pointer at the end.
const char* cal_field_name(CalField field) {
  static const char* const names[CAL_FIELD_COUNT] = {
      "leading_word", "version",        "model",          "serial_number", "fan_installed",
      "power_supply", "ad_bits",        "extended_ad",    "comment",       "max_power",
      "max_load_current", "overtemp_limit", "fan",        "reserved",      "ad_ref",
      "supply_v",     "charger_v",      "temp",           "volt_scale",    "load",
      "iamp_gain",    "iamp_offset",    "isource",        "high_ichg",     "ibias",
      "attn",         "supply_r",       "ishunt",         "iamp_res",      "ishunt_s",
      "led_r",        "last_sidata",    "accessory",      "external_unit", "additional_channel",
  };
  int i = static_cast<int>(field);
  return i >= 0 && i < CAL_FIELD_COUNT ? names[i] : "?";
}

}  // namespace zel
