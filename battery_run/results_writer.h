// What the test itself writes into its results file: the header before the
// start key, the date line and the start record, the reading lines, the
// end record and the closing summary line. The engine writes its own
// record lines; every number is in the C locale.
#pragma once

#include <ostream>
#include <string>

#include "battery_run/battery_run.h"
#include "platform/clock.h"

namespace zel {

// The header lines, with the test description asked on the console.
void write_header(BatteryTest& t, std::ostream& out);

// "Battery test date 1996/03/05 14:07:09", at the local time given.
void write_date_line(BatteryTest& t, const LocalTime& at);
// An empty line and "*battery_test 1 0".
void write_start_record(BatteryTest& t);
// "*battery_test 0 <elapsed>" and an empty line.
void write_end_record(BatteryTest& t);

// One reading line: each position's mean voltage since the previous line,
// then the additional channels. update commits the file to disk.
void write_reading(BatteryTest& t, int update);

// The value a reading line records for additional channel k.
float additional_value(BatteryTest& t, int k);

// Positions that end the test with their discharge unfinished: a cutoff,
// and the cycle in progress (when there is one) not discharged to it.
bool incomplete_discharge(const BatteryTest& t, int position);

// The closing summary line without its line end, empty when there is
// nothing to say: the incomplete discharges, then the A/D errors.
std::string summary_line(const BatteryTest& t);

}  // namespace zel
