// Small pieces the results file's readers share: the first word of a line,
// numbers written in the C locale, and the progress dots.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace zel {

// The first blank-delimited token; empty when the line has none.
inline std::string_view first_word(std::string_view line) {
  std::size_t b = line.find_first_not_of(" \t\r\n\v\f");
  if (b == std::string_view::npos) return {};
  std::size_t e = line.find_first_of(" \t\r\n\v\f", b);
  return line.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b);
}

// The first number of a reading line, as "%ld" reads it into 32 bits: blanks,
// a sign, digits; false when there is none or it does not fit. (The hot loop
// of every pass: kept free of the general scanner's per-digit checks.)
inline bool reading_time(std::string_view line, std::int32_t& t) {
  std::size_t p = 0;
  while (p < line.size() && (line[p] == ' ' || (line[p] >= '\t' && line[p] <= '\r'))) ++p;
  bool negative = false;
  if (p < line.size() && (line[p] == '+' || line[p] == '-')) negative = line[p++] == '-';
  std::size_t digits = p;
  std::int64_t v = 0;
  while (p < line.size() && line[p] >= '0' && line[p] <= '9') {
    v = v * 10 + (line[p++] - '0');
    if (v > 2147483648LL) return false;
  }
  if (p == digits) return false;
  if (negative) v = -v;
  if (v > 2147483647LL) return false;
  t = static_cast<std::int32_t>(v);
  return true;
}

// "%f" at the start of s (after blanks); false when there is no number.
inline bool reading_value(std::string_view s, float& v) {
  std::size_t p = 0;
  while (p < s.size() && (s[p] == ' ' || (s[p] >= '\t' && s[p] <= '\r'))) ++p;
  bool negative = false;
  if (p < s.size() && (s[p] == '+' || s[p] == '-')) negative = s[p++] == '-';
  if (p >= s.size() || s[p] == '+' || s[p] == '-') return false;
  float f = 0;
  auto [end, ec] = std::from_chars(s.data() + p, s.data() + s.size(), f);
  if (ec != std::errc() || !std::isfinite(f)) return false;
  v = negative ? -f : f;
  return true;
}

// printf's %.Nf, always with a '.'.
inline std::string fixed_text(double v, int precision) {
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
  if (res.ec != std::errc()) return "0";
  return std::string(buf, res.ptr);
}

// One '.' every DOT_LINES lines read, the first at line 0. On the console
// the dots show as they come, and a signal from outside ends the program
// even while a long file is being read.
class ProgressDots {
 public:
  static constexpr std::uint64_t DOT_LINES = 300;
  explicit ProgressDots(std::ostream& out) : out_(out) {}
  void line();

 private:
  std::ostream& out_;
  std::uint64_t lines_ = 0;
};

}  // namespace zel
