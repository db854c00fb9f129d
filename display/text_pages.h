// The pages of a running test, written to any stream: the console (after
// the page entry) or the results file. Numbers are in the C locale; the
// stream's own format is given back afterwards.
#pragma once

#include <ostream>
#include <string>

namespace zel {

class BatteryTest;
struct UnitDiagnosis;

// "Charge/Discharge Results:" and the table of every cycle of every
// position, as it also closes the results file.
void write_cycle_results(const BatteryTest& t, std::ostream& out);
// How the results are written, the room left for them, and every
// position's profile in words.
void write_additional_info(const BatteryTest& t, std::ostream& out);
// Heat-sink temperatures and the combined pairs.
void write_extra_info(const BatteryTest& t, std::ostream& out);
// The unit's settings and readings per unit channel, as the test measured
// them. On the console the channels are set apart by blank lines.
void write_diagnostics(const BatteryTest& t, const UnitDiagnosis& d, std::ostream& out, bool console);

}  // namespace zel
