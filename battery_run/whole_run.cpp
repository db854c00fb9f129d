#include "battery_run/whole_run.h"

#include <iostream>

#include "battery_run/main_loop.h"
#include "battery_run/set_up_dialogue.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "ui/console_helpers.h"
#include "ui/stream_format.h"

namespace zel {

void run_battery_test(BatteryTest& t, std::string& graph_path) {
  StreamFormat keep(con());  // the console's number format as the menu left it
  int signal = 0;
  {
    // The program ending during the set-up (a signal, an internal error)
    // leaves nothing of a results file this set-up created.
    CleanupHandle on_exit = on_exit_cleanup([&t] { t.results.abandon(); });
    const bool ready = set_up_test(t, graph_path);
    // From here a signal ends the test as a confirmed Esc does.
    SignalDeferral defer;
    if (ready && !t.results.start()) {
      std::cerr << "Unable to open requested file name (\"" << t.results_name << "\").\n" << std::flush;
      hit_any_key(PauseMode::Arm);
    } else if (ready) {
      // Every line is already with the system; the end gets it to the disk.
      on_exit = on_exit_cleanup([&t] { t.results.close(); });
      start_test(t);
      signal = run_main_loop(t);
      end_test(t, signal != 0);
    }
    common_ending(t);
  }
  if (signal != 0) check_exit_request();
}

}  // namespace zel
