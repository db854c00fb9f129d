// Charge codes: the 16-bit charge settings of profiles, the calibration and
// the chargers. 0 off, 1..63999 a shared fraction of FULL_CHARGE, FULL_CHARGE
// full on, HIGH_CHG_CURRENT + i high-current setting i.
#pragma once

#include <cstdint>

namespace zel {

// Entries of the load and high-current tables of a channel.
inline constexpr int NUM_LOAD = 16;

constexpr std::uint16_t FULL_CHARGE = 64000;
constexpr std::uint16_t HIGH_CHG_CURRENT = 65000;
// Older files wrote full on as 65535.
constexpr std::uint16_t OLD_FULL_CHARGE = 65535;

// 65535 counts as full on wherever a code is converted or set.
constexpr unsigned normalise_current_code(unsigned code) {
  return code == OLD_FULL_CHARGE ? FULL_CHARGE : code;
}

}  // namespace zel
