// The run-time diagnostics ('d'): what the unit is set to and what it
// measures now, per unit channel, for the diagnostics page and the "**"
// lines of the results file.
#pragma once

#include "battery_run/battery_run.h"

namespace zel {

// Reads the battery currents of both channels.
UnitDiagnosis diagnose(BatteryTest& t);

}  // namespace zel
