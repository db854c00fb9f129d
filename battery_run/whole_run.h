// A whole battery test or charge-only run: the set-up dialogue, the test
// start, the main loop with its keys until Esc is confirmed, and the
// ending with its records, summary and cycle results. Whatever way it
// ends, what it built is freed and a results file it abandoned is removed.
#pragma once

#include <string>

#include "battery_run/battery_run.h"

namespace zel {

// The unit of `t` must be open (t.ok). graph_path becomes the results
// file's name. A signal (SIGINT, SIGTERM, SIGHUP) during the running test
// ends it as a confirmed Esc does, then the program ends with 128 + N.
void run_battery_test(BatteryTest& t, std::string& graph_path);

}  // namespace zel
