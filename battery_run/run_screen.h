// What the battery test asks of its live screen and pages. The screen reads
// the test through const access only, and owns only its drawing state: which
// screen is selected, whether a page or the saver covers it, the history
// ring, the blink of the running time, the saver's row. The test owns the
// rest: the message line's priorities and lifetimes, the alarm, the idle
// count, the quit confirmation. The engine decides and never draws; the
// test's own calls (battery_run.h: show_screen, refresh_static, ...) keep
// the two in step.
#pragma once

#include <array>
#include <string>

#include "link/channels.h"

namespace zel {

class BatteryTest;

// The screens a key selects; None before the first and after the last.
enum class ScreenKind { None, Main, History };

// What covers the selected screen until a key brings it back.
enum class Cover { Page, Saver };

// What the diagnostics page shows of one unit channel, measured by the test
// when the page is asked for (unit_diagnosis.h).
struct ChannelDiagnosis {
  float load_set_ma = 0;       // the load step's ideal current
  float load_measured_ma = 0;  // the battery current now; 0 at or below the zero threshold
  float charge_set_ma = 0;
  bool charge_measured = false;  // the unit measures its charge current, and it flows
  float charge_measured_ma = 0;
};

struct UnitDiagnosis {
  bool unit = false;  // a unit to ask
  std::array<ChannelDiagnosis, NUM_CHAN> channels{};
  std::string fan_state;  // "on.\n", "off.\n", "not available.\n"
};

class RunScreen {
 public:
  virtual ~RunScreen() = default;

  // No screen selected and an empty history: the set-up, and the end before
  // the cycle results.
  virtual void reset() = 0;
  // The windows, at the start of the test before the first screen.
  virtual void set_up() = 0;

  // The screen selected, and what covers it.
  virtual ScreenKind selected() const = 0;
  virtual bool covered() const = 0;
  virtual bool saver_showing() const = 0;
  bool showing(ScreenKind s) const { return selected() == s && !covered(); }

  // Draws a screen anew: the frame with an empty message line, then the
  // main table's cells or the history chart; nothing covers it any more.
  virtual void show(const BatteryTest& t, ScreenKind s) = 0;

  // The cells of one position on the main table.
  virtual void refresh_static(const BatteryTest& t, int position) = 0;
  virtual void refresh_voltage_and_times(const BatteryTest& t, int position) = 0;
  virtual void refresh_readings(const BatteryTest& t, int position) = 0;

  // The history chart's newest row, while it shows. True when a voltage had
  // left the chart's bounds and the whole screen was drawn anew.
  virtual bool update_history(const BatteryTest& t) = 0;
  // A sample for the chart after each reading line, shown or not.
  virtual void sample_history(const BatteryTest& t) = 0;

  // The message line: the text, clear to the end of the line, a carriage
  // return.
  virtual void write_message(const std::string& text) = 0;
  virtual void clear_message() = 0;

  // The text-page entry, before a page writes or the saver starts: the
  // full-screen console, the selected screen covered.
  virtual void enter_page(Cover c) = 0;
  // The saver's line from the top, and one step of it down the screen.
  virtual void start_saver(const BatteryTest& t) = 0;
  virtual void step_saver(const BatteryTest& t) = 0;

  // The pages, on the console after the entry.
  virtual void show_cycle_results(const BatteryTest& t) = 0;
  virtual void show_additional_info(const BatteryTest& t) = 0;
  virtual void show_extra_info(const BatteryTest& t) = 0;
  virtual void show_diagnostics(const BatteryTest& t, const UnitDiagnosis& d) = 0;
  // Two pages' texts for the results file: the cycle results table, and
  // the diagnostics without the console's blank lines.
  virtual std::string cycle_results_text(const BatteryTest& t) = 0;
  virtual std::string diagnostics_text(const BatteryTest& t, const UnitDiagnosis& d) = 0;
};

}  // namespace zel
