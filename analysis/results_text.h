// Small pieces the results file's readers share: the first word of a line,
// numbers written in the C locale, and the progress dots.
#pragma once

#include <charconv>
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
