// The periods of the main loop's tasks: set once before the test starts,
// and the write and calc periods again every second from the positions'
// phases.
#pragma once

#include "battery_run/battery_run.h"

namespace zel {

// The state and display periods from the settings, the fixed ones, and the
// write and calc periods from the positions.
void set_task_periods(BatteryTest& t);

// The write period: the smallest of the positions' (0 skipped), or none
// once every position trickles and trickle charges are not recorded; the
// calc period follows it below 4 s.
void update_write_period(BatteryTest& t);

}  // namespace zel
