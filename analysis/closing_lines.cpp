#include "analysis/closing_lines.h"

namespace zel {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string read_closing_lines(ResultsReaderFile& file, std::string_view current,
                               const std::function<void(std::string_view)>& closing) {
  ResultsLine line;
  if (!current.starts_with("*battery_test")) {
    bool found = false;
    while (file.next(line))
      if (line.text.starts_with("*battery_test")) {
        found = true;
        break;
      }
    if (!found) return {};
  }
  while (file.next(line)) {
    std::string_view text = line.text;
    if (text.ends_with("Ah")) continue;
    if (text.starts_with("*")) return std::string(text);
    if (text.empty()) continue;
    closing(text);
  }
  return {};
}

bool closing_line_for_channel(std::string_view line, std::string_view name) {
  bool first = true;
  for (std::size_t p = line.find("ch"); p != std::string_view::npos; p = line.find("ch", p + 1)) {
    bool counts = p == 0 || line[p - 1] == ' ';
    if (!counts) {
      if (first) return true;
      first = false;
      continue;
    }
    first = false;
    std::string_view after = line.substr(p + 2);
    if (after.empty() || !is_digit(after[0])) return true;
    if (after.substr(0, name.size()) == name) return true;
  }
  return first;
}

}  // namespace zel
