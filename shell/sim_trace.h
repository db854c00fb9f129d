// --sim-trace FILE: a CSV of what the simulated unit really does to its
// batteries, one row per simulated second while the unit is open and a
// last row when the program ends:
//   seconds,word,v1,ma1,soc1,temp1,sink1,v2,ma2,soc2,temp2,sink2
// the control word in hex; per channel the terminal voltage, the battery
// current in mA (positive into the battery), the state of charge 0..1 and
// the pack temperature (both empty without a pack), the heat-sink
// temperature in degrees C. Only whole lines are written, at least every
// 60 rows and at the end.
#pragma once

#include <string>

namespace zel {

namespace sim {
class SimulatedUnit;
}

// Creates (or empties) the trace file; an error text, or empty.
std::string start_sim_trace(const std::string& path);
// Follows this unit from now on, when a trace was started.
void trace_simulated_unit(sim::SimulatedUnit& unit);

}  // namespace zel
