/*
 * Rounds a float to a 32-bit integer, halves away from zero and out-of-range values held at the
 * limits, and splits seconds into hours, minutes and seconds.
 */
#include "ui/numeric.h"

#include <cmath>
#include <limits>

namespace zel {

std::int32_t round_to_long(float x) {
  // The sum is made in double because a float near 8388609 cannot hold the added half.
  double r = x > 0 ? std::trunc(static_cast<double>(x) + 0.5) : std::trunc(static_cast<double>(x) - 0.5);
  if (std::isnan(r)) return 0;
  // Converting a value outside the range would be undefined.
  if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

void split_seconds(std::uint32_t total, std::uint32_t& hours, std::uint16_t& minutes,
                   std::uint16_t& seconds) {
  // A total of 3725 gives 1, 2 and 5.
  hours = total / 3600;
  minutes = static_cast<std::uint16_t>(total % 3600 / 60);
  seconds = static_cast<std::uint16_t>(total % 60);
}

}  // namespace zel
