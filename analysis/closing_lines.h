// The lines the battery test wrote after its end line: the summary of
// unfinished discharges and A/D errors, up to the cycle summary.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "analysis/results_reader_file.h"

namespace zel {

// From `current` (the line the reading stopped at) on to the test's end
// line, then each closing line is handed to `closing`. Returns the record
// line that ended them, or empty at the end of the file.
std::string read_closing_lines(ResultsReaderFile& file, std::string_view current,
                               const std::function<void(std::string_view)>& closing);

// Whether a closing line concerns the channel of this name: it names no
// channel ("ch" and a digit, at the start or after a blank), or names this
// one.
bool closing_line_for_channel(std::string_view line, std::string_view name);

}  // namespace zel
