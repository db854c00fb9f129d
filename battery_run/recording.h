// What the test gathers for its results file besides the engine's records:
// the header's facts (with the test description asked on the console), the
// reading lines' mean voltages and additional values with the "Disk Full."
// rule, and the channels the closing summary names. The results writer
// (results_writer.h) formats every line.
#pragma once

#include <string>
#include <vector>

#include "battery_run/battery_run.h"

namespace zel {

// The header, Battery Test only, before the start key. Probes each load
// for the current its nearest setting gives, and sets it back to off.
void write_header(BatteryTest& t);

// The write task: one reading line of each position's mean voltage since
// the previous line, then the additional channels; commit brings the file
// on disk up to date. A write that fails shows "Disk Full." when the
// message line allows it.
void write_reading(BatteryTest& t, bool commit);

// The value a reading line records for additional channel k.
float additional_value(BatteryTest& t, int k);

// Positions that end the test with their discharge unfinished: a cutoff,
// and the cycle in progress (when there is one) not discharged to it.
bool incomplete_discharge(const BatteryTest& t, int position);

// The unit channels the summary line names: unfinished discharges, then
// A/D errors.
struct SummaryChannels {
  std::vector<int> unfinished, errors;
};
SummaryChannels summary_channels(const BatteryTest& t);
// The summary line as the writer writes it, without its line end.
std::string summary_line(const BatteryTest& t);

}  // namespace zel
