// Reads numbers and words from a line the way sscanf's %d, %u, %x, %f and %s
// do (leading blanks skipped, a number ends at the first character that
// cannot continue it), but wide and range-checked: a value that does not
// fit its target does not convert and leaves the target as it was. As with
// sscanf, the first conversion that fails ends the scan. Always C locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace zel {

class TextScanner {
 public:
  explicit TextScanner(std::string_view text) : text_(text) {}

  // %d / %u (base 10) and %x (base 16) into an integer of any width.
  template <class T>
  bool integer(T& target, int base = 10) {
    std::optional<long long> v = next_integer(base);
    if (!v || *v < static_cast<long long>(std::numeric_limits<T>::min()) ||
        (*v > 0 && static_cast<unsigned long long>(*v) > std::numeric_limits<T>::max()))
      return fail();
    target = static_cast<T>(*v);
    return true;
  }
  bool skip_integer(int base = 10);  // %*u
  bool floating(float& target);      // %f
  // %s into a string of at most max_chars characters; a longer word fails.
  bool word(std::string& target, std::size_t max_chars);
  bool skip_word();  // %*s

  bool failed() const { return failed_; }

 private:
  // The number, saturated to the long long range when it is larger.
  std::optional<long long> next_integer(int base);
  void skip_blanks();
  bool fail() {
    failed_ = true;
    return false;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

}  // namespace zel
