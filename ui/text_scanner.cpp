/*
 * Moves one cursor forward through the text, skipping blanks before each conversion. Integer reads
 * share one parser that only reports a missing number, and its callers set the failure flag. Once
 * that flag is set, later reads return at once, so a chain of reads can be checked at its end.
 */
#include "ui/text_scanner.h"

#include <charconv>
#include <cmath>

namespace zel {

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A digit too large for the base gives -1 like a non-digit: 'a' is 10 in base 16 but ends a base
// 10 number.
int digit_value(char c, int base) {
  int d = -1;
  if (c >= '0' && c <= '9') d = c - '0';
  else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
  return d < base ? d : -1;
}

}  // namespace

void TextScanner::skip_blanks() {
  while (pos_ < text_.size() && is_blank(text_[pos_])) ++pos_;
}

std::optional<long long> TextScanner::next_integer(int base) {
  if (failed_) return std::nullopt;
  skip_blanks();
  std::size_t p = pos_;
  bool negative = false;
  if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) negative = text_[p++] == '-';
  // The prefix is taken only when a hex digit follows, so "0xg" reads as 0 and stops at the x.
  if (base == 16 && p + 1 < text_.size() && text_[p] == '0' && (text_[p + 1] | 0x20) == 'x' &&
      p + 2 < text_.size() && digit_value(text_[p + 2], 16) >= 0)
    p += 2;
  constexpr unsigned long long LIMIT = static_cast<unsigned long long>(1) << 62;
  unsigned long long v = 0;
  std::size_t digits = 0;
  for (; p < text_.size(); ++p) {
    int d = digit_value(text_[p], base);
    if (d < 0) break;
    auto b = static_cast<unsigned>(base), u = static_cast<unsigned>(d);
    // Dividing first keeps v * b + u from overflowing. Once v reaches LIMIT it stays there while
    // the remaining digits are still consumed, and negating it below cannot overflow.
    if (v < LIMIT) v = v > (LIMIT - u) / b ? LIMIT : v * b + u;
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  pos_ = p;
  long long s = static_cast<long long>(v < LIMIT ? v : LIMIT);
  return negative ? -s : s;
}

bool TextScanner::skip_integer(int base) { return next_integer(base) ? true : fail(); }

bool TextScanner::floating(float& target) {
  if (failed_) return false;
  skip_blanks();
  std::size_t p = pos_;
  bool negative = false;
  if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) negative = text_[p++] == '-';
  // from_chars takes no sign of its own, so a second one is not a number.
  if (p >= text_.size() || text_[p] == '+' || text_[p] == '-') return fail();
  float v = 0;
  auto [end, ec] = std::from_chars(text_.data() + p, text_.data() + text_.size(), v);
  // from_chars also accepts "inf" and "nan", which are rejected here before target is written.
  if (ec != std::errc() || !std::isfinite(v)) return fail();
  pos_ = static_cast<std::size_t>(end - text_.data());
  target = negative ? -v : v;
  return true;
}

bool TextScanner::word(std::string& target, std::size_t max_chars) {
  if (failed_) return false;
  skip_blanks();
  std::size_t start = pos_;
  while (pos_ < text_.size() && !is_blank(text_[pos_])) ++pos_;
  // An overlong word fails instead of being split: "abcd" with max_chars 3 leaves target
  // unchanged.
  if (pos_ == start || pos_ - start > max_chars) return fail();
  target.assign(text_.substr(start, pos_ - start));
  return true;
}

bool TextScanner::skip_word() {
  std::string ignored;
  return word(ignored, std::string::npos);
}

}  // namespace zel
