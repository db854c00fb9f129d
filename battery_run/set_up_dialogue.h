// The set-up dialogue of a battery test or a charge-only run: the results
// file, the channels and their combination, a profile per channel, the
// high-current and accessory checks, the batteries connected, cycles and
// cells, the per-channel records, the additional channels, the fan check,
// the warnings, the header and the start key. It leaves the unit reset.
#pragma once

#include <string>

#include "battery_run/battery_run.h"

namespace zel {

// True when the test may start. False when the set-up ended early: the
// caller then takes the common ending, which frees what was built.
bool set_up_test(BatteryTest& t, std::string& graph_path);

// The warnings of the set-up: a cutoff below what the constant-current
// load can hold, cycles without charging, and charge currents above what a
// weak power supply gives two channels (the profiles are then edited).
void setup_warnings(BatteryTest& t);

}  // namespace zel
