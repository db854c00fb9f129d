// The unit's 16-bit control word. Bit 0 is the least significant.
//   bits 0-3 / 4-7   load index of channel 0 / 1 (0..15)
//   bit 8 / 12       charger switch
//   bit 9 / 13       voltage input range (set = high range)
//   bit 10 / 14      channel active (LED); also the temperature select
//   bit 11           fan (shared)
//   bit 15           never set
#pragma once

#include <array>
#include <cstdint>

namespace zel {

constexpr std::array<std::uint16_t, 2> RANGE_MASK{0x0200, 0x2000};
constexpr std::array<std::uint16_t, 2> CHARGER_MASK{0x0100, 0x1000};
constexpr std::array<std::uint16_t, 2> LOAD_UNIT{0x0001, 0x0010};  // the field is unit x 15
constexpr std::array<std::uint16_t, 2> ACTIVE_MASK{0x0400, 0x4000};
constexpr std::array<std::uint16_t, 2> TEMP_SELECT_MASK{0x0400, 0x4000};
constexpr std::uint16_t FAN_MASK = 0x0800;
constexpr std::uint16_t DEFAULT_CONTROL_WORD = 0x2200;  // both range bits set

constexpr int load_index_of_word(std::uint16_t word, int ch) {
  return (word / LOAD_UNIT[ch]) & 0x0F;
}

}  // namespace zel
