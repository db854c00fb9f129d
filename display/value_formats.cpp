#include "display/value_formats.h"

#include <charconv>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace zel {

namespace {

// Fixed point in the C locale, whatever the user's; refreshed every second
// for every cell, so without a stream.
std::string fixed_text(double value, int decimals) {
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return {};
  return std::string(buf, end);
}

// What the table shows as a whole number: the value plus a half, cut.
double whole(double v) { return std::trunc(v + 0.5); }

}  // namespace

std::string fixed_field(double value, int decimals, int width) {
  std::string text;
  if (std::isfinite(value)) {
    for (int d = decimals; d >= 0; --d) {
      text = fixed_text(value, d);
      if (static_cast<int>(text.size()) <= width) break;
    }
  }
  if (text.empty() || static_cast<int>(text.size()) > width) text = "***";
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  return text;
}

std::string pad_right(const std::string& text, int width) {
  std::string s = text;
  if (static_cast<int>(s.size()) < width) s.append(static_cast<std::size_t>(width) - s.size(), ' ');
  return s;
}

std::string capacity_format(double mah) {
  if (mah < 100) return fixed_field(mah, 2, 6) + "mAh";
  if (mah < 1000) return fixed_field(mah, 1, 6) + "mAh";
  if (mah < 10000) return fixed_field(whole(mah), 0, 6) + "mAh";
  return fixed_field(mah / 1000, 2, 6) + "Ah ";
}

std::string energy_format(double joules) {
  if (joules < 1000) return fixed_field(whole(joules), 0, 6) + "J ";
  if (joules < 10000) return fixed_field(joules / 1000, 2, 6) + "KJ";
  return fixed_field(joules / 1000, 1, 6) + "KJ";
}

std::string current_format(double ma) {
  double a = std::fabs(ma);
  if (a < 1000) return fixed_field(a, 1, 6) + "mA";
  if (a < 10000) return fixed_field(whole(a), 0, 6) + "mA";
  // "A " rather than "A": the row keeps its columns.
  return fixed_field(a / 1000, 1, 6) + "A ";
}

}  // namespace zel
