// What the program knows about each cell type: the voltages, rates and
// times that autocompletion fills a profile from, and the largest delta
// peak voltage a cell of that type is charged with.
#pragma once

#include <cstdint>

#include "profile/battery_profile.h"

namespace zel {

struct CellConstants {
  float cutoff_vpc;        // cell_co_vpc
  float full_charge_vpc;   // cell_fc_vpc
  std::int32_t discharge_min;  // a full discharge takes this long
  double peak_or_timed_ratio;  // NiCd: peak offered above capacity × ratio
  double quick_rate;           // × capacity
  double quick_time_factor;    // timed quick charge
  double quick_limit_factor;   // peak and voltage quick charge limit
  double standard_rate;        // × capacity
  double standard_total_factor;
  double standard_peak_factor;
  double trickle_rate;         // × capacity
  float float_charge_vpc;
  float float_trickle_vpc;
  float delta_peak_vpc;        // the suggestion for peak charge
  std::uint16_t min_peak_sec;  // upper bound of delta_peak_min_sec
};

inline constexpr CellConstants CELL_CONSTANTS[3] = {
    // NiCd
    {1.05f, 1.35f, 120, 0.33, 0.33, 1.0, 1.5, 0.1, 1.5, 0.5, 0.02, 1.6f, 1.5f, 0.01f, 180},
    // NiMH
    {1.05f, 1.35f, 120, 0.0, 0.0, 0.0, 1.5, 0.1, 1.5, 0.5, 0.02, 1.6f, 1.5f, 0.004f, 180},
    // Lead Acid
    {1.8f, 2.2f, 600, 0.0, 0.4, 0.0, 1.5, 0.02, 2880, 0.0, 0.1, 2.4f, 2.275f, 0.0f, 0},
};

// NiCd, NiMH or Lead Acid: a type the tables above cover.
constexpr bool known_cell(int cell_type) { return cell_type >= NICD && cell_type <= LEAD_ACID; }

// The largest delta peak voltage a profile of this cell type may hold.
// Compared in float, the precision the profile stores it in, so that the
// limit itself (16 mV for NiMH) is accepted wherever it is checked.
constexpr float max_delta_peak_v(int cell_type) {
  return cell_type == NICD ? 0.04f : cell_type == NIMH ? 0.016f : 0.0f;
}

// The delta peak voltage a profile of this type starts with.
constexpr float default_delta_peak_v(int cell_type) {
  return known_cell(cell_type) ? CELL_CONSTANTS[cell_type].delta_peak_vpc : 0.0f;
}

}  // namespace zel
