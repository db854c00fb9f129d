// Numbers in fixed columns: the cells of the live screen and the columns of
// the cycle results table. A number never widens its column: it loses
// decimals first, and one that still does not fit shows as "***".
#pragma once

#include <string>

namespace zel {

// Fixed point in the C locale, right-aligned in `width`.
std::string fixed_field(double value, int decimals, int width);
// Blanks added on the right up to `width` (longer text is kept).
std::string pad_right(const std::string& text, int width);

// The cycle table's formats: a number in 6 columns and its unit.
// Capacity in mAh: "nn.nnmAh", "nnn.nmAh", "nnnnnmAh", then "nn.nnAh ".
std::string capacity_format(double mah);
// Energy in J: "nnnnJ ", then "n.nnKJ", "nn.nKJ".
std::string energy_format(double joules);
// Current in mA by its absolute value: "nnn.nmA", "nnnnnmA", then "nn.nA ".
std::string current_format(double ma);

}  // namespace zel
