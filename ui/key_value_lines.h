// The program's own key=value text files (ZEL.INI, battery profiles): lines
// of at most 80 characters; empty lines and those that begin with ';' or
// '[' are skipped, as are lines without '='. The rest of an over-long line
// is no line of its own, and a NUL ends a line's text, as it did in the C
// strings these files were read into.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string_view>

namespace zel {

constexpr std::size_t TEXT_FILE_LINE_CHARS = 80;

struct KeyValueLine {
  std::string_view key;    // before the first '=', exactly as written
  std::string_view value;  // after it, without the line end
  bool line_ended;         // the line end was read (not the end of the file)
  bool cut;                // the line was longer than the limit: value is its start
};

// Calls `use` for each key=value line; `skip_first` passes over a header line.
void for_each_key_value(std::istream& in, const std::function<void(const KeyValueLine&)>& use,
                        bool skip_first = false);

}  // namespace zel
