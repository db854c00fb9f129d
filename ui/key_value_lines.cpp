/*
 * Reads a text stream line by line and hands each key=value line to a callback, leaving out the
 * rest of a line that was cut.
 */
#include "ui/key_value_lines.h"

#include <istream>
#include <string>

#include "platform/files.h"

namespace zel {

void for_each_key_value(std::istream& in, const std::function<void(const KeyValueLine&)>& use,
                        bool skip_first) {
  std::string line;
  bool ended = true;
  bool continuation = false;
  bool first = skip_first;
  while (read_line(in, line, TEXT_FILE_LINE_CHARS, &ended)) {
    bool skip = continuation || first;
    continuation = !ended && in.peek() != std::char_traits<char>::eof();
    first = false;
    if (skip) continue;
    if (std::size_t nul = line.find('\0'); nul != std::string::npos) line.resize(nul);
    if (line.empty() || line[0] == ';' || line[0] == '[') continue;
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string_view text(line);
    // The views point into line, which the next read overwrites, so use has to copy what it keeps.
    use(KeyValueLine{text.substr(0, eq), text.substr(eq + 1), ended, continuation});
  }
}

}  // namespace zel
