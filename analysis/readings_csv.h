// Every reading of a test, not averaged, as CSV that spreadsheets and data
// tools read without options: "seconds", then per channel its volts and the
// phase the channel was in (discharge, recovery, quick, standard, trickle
// or empty), then a column per additional channel. A failed reading is an
// empty cell.
#pragma once

#include <iosfwd>

#include "analysis/results_data.h"

namespace zel {

// Needs the header read (read_results_header); streams the file once, and
// stops when `out` fails.
void write_readings_csv(ResultsData& r, std::ostream& out);

}  // namespace zel
