// Rounding, minimum and maximum for the program's number types, and the
// split of seconds into hours, minutes and seconds.
#pragma once

#include <cstdint>

namespace zel {

// Half away from zero; values beyond the 32-bit range give its ends, NaN 0.
std::int32_t round_to_long(float x);

inline std::int16_t maximum(std::int16_t a, std::int16_t b) { return a > b ? a : b; }
inline std::uint16_t maximum(std::uint16_t a, std::uint16_t b) { return a > b ? a : b; }
inline std::int32_t maximum(std::int32_t a, std::int32_t b) { return a > b ? a : b; }
inline std::uint32_t maximum(std::uint32_t a, std::uint32_t b) { return a > b ? a : b; }
inline float maximum(float a, float b) { return a > b ? a : b; }

inline std::int16_t minimum(std::int16_t a, std::int16_t b) { return a < b ? a : b; }
inline std::uint16_t minimum(std::uint16_t a, std::uint16_t b) { return a < b ? a : b; }
inline std::int32_t minimum(std::int32_t a, std::int32_t b) { return a < b ? a : b; }
inline std::uint32_t minimum(std::uint32_t a, std::uint32_t b) { return a < b ? a : b; }
inline float minimum(float a, float b) { return a < b ? a : b; }

// Hours are kept wide: 16 bits would wrap after seven years of seconds.
void split_seconds(std::uint32_t total, std::uint32_t& hours, std::uint16_t& minutes,
                   std::uint16_t& seconds);

}  // namespace zel
