// The test's parameters, listed on the console and in the report, and the
// report itself: the parameters and the cycle summary the battery test wrote
// at the end of the results file, or a capacity table built from the cycles
// the reader found when that summary is missing.
#pragma once

#include <iosfwd>
#include <string_view>

#include "analysis/results_data.h"

namespace zel {

// The parameter listing of the channels present and selected. Only a
// stream that is not the console lists the additional channels.
void list_test_parameters(const ResultsData& r, std::ostream& out);

// The second half of select_range: asks whether to send the report to a
// device, sends it, frees the cycle lists. `current_line` is the line that
// ended the closing lines. 0, or 1 for Esc.
int print_report(ResultsData& r, std::string_view current_line);

// The cycle summary: copied from the file when `current_line` opens it
// (the file is read on from there), else the table built from the cycles.
// `printing` writes a line end before the copy.
void write_cycle_summary(ResultsData& r, std::string_view current_line, std::ostream& out,
                         bool printing);

}  // namespace zel
