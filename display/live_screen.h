// The live test screen and the test's pages: four console windows (title,
// body, message line, help line), the table of one 7-column cell per
// position and row, the history chart, the screen saver and the pages
// behind the test's keys. It reads the test through const access and keeps
// only its drawing state.
//
// Who draws what (the state each reads):
//  - the title, box, separators, labels, help line: draw_frame, through
//    screen_frame.h (the results-file name, chan_count, just_charge);
//  - rows 2, 9-13, 15 (channel, cells, load/charge, cutoff, float volts,
//    charge type, cycle): refresh_static (channel, combined, n_cells,
//    cutoff, state, cycle_current_ptr, cycles, the profile, the unit's
//    load and charge settings);
//  - rows 3, 16-21 (voltage, total and phase times): refresh_voltage_and_times
//    (voltage, status_text, the range bit, elapsed, the phase times, state;
//    the blink sign is the screen's own);
//  - rows 4-7 (per cell, current, capacity, power): refresh_readings (the
//    BatteryState, cap_state, n_cells, the high-current setting);
//  - the message line (row 24): write_message / clear_message, with the
//    test's text;
//  - the history chart's rows: HistoryChart (voltage, peak_voltage,
//    n_cells, cutoff, elapsed; its own ring of samples);
//  - the saver's line: ScreenSaver (elapsed, voltage, cap_state,
//    msg_priority for the row it wraps at);
//  - the pages: text_pages.h.
// Each cell's text is formatted in live_cells.h.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "battery_run/run_screen.h"
#include "display/history_chart.h"
#include "display/screen_frame.h"
#include "display/screen_saver.h"
#include "platform/console.h"

namespace zel {

// The screen code: the selected screen in its low bits, and two flags for
// what covers it.
constexpr int SCREEN_MAIN = 1;
constexpr int SCREEN_HISTORY = 2;
constexpr int SCREEN_BLANK_FLAG = 0x40;  // the screen saver's line is showing
constexpr int SCREEN_PAGE_FLAG = 0x80;   // a text page is showing

// Attributes of the windows.
constexpr int BODY_ATTR = 0x17;            // white on blue
constexpr int TITLE_ATTR = 0x0A;           // light green on black
constexpr int STATUS_ATTR = 0x8C;          // blinking light red on black
constexpr int STATUS_MONO_ATTR = 0x8F;     // blinking white on black

class TestDisplay : public RunScreen {
 public:
  TestDisplay();

  void reset() override;
  void set_up() override;
  ScreenKind selected() const override;
  bool covered() const override { return (screen_code_ & (SCREEN_BLANK_FLAG | SCREEN_PAGE_FLAG)) != 0; }
  bool saver_showing() const override { return (screen_code_ & SCREEN_BLANK_FLAG) != 0; }
  void show(const BatteryTest& t, ScreenKind s) override;
  void refresh_static(const BatteryTest& t, int position) override;
  void refresh_voltage_and_times(const BatteryTest& t, int position) override;
  void refresh_readings(const BatteryTest& t, int position) override;
  bool update_history(const BatteryTest& t) override;
  void sample_history(const BatteryTest& t) override;
  void write_message(const std::string& text) override;
  void clear_message() override;
  void enter_page(Cover c) override { text_page(c == Cover::Saver ? SCREEN_BLANK_FLAG : SCREEN_PAGE_FLAG); }
  void start_saver(const BatteryTest&) override { saver_.start(); }
  void step_saver(const BatteryTest& t) override;
  void show_cycle_results(const BatteryTest& t) override;
  void show_additional_info(const BatteryTest& t) override;
  void show_extra_info(const BatteryTest& t) override;
  void show_diagnostics(const BatteryTest& t, const UnitDiagnosis& d) override;
  std::string cycle_results_text(const BatteryTest& t) override;
  std::string diagnostics_text(const BatteryTest& t, const UnitDiagnosis& d) override;

  // The screen code as it stands, flags included.
  int screen_code() const { return screen_code_; }
  // Selects a screen by its code and draws it anew; the flags are stripped.
  // A code other than main and history draws the frame alone.
  void put_screen(const BatteryTest& t, int code);
  // The text-page entry: full-screen console, the flag set.
  void text_page(int flag);

  // The body-window row of a label; 0 when it is not shown.
  int row(Row r) const { return rows_[static_cast<std::size_t>(r)]; }
  int blink_sign() const { return blink_; }
  const HistoryChart& chart() const { return chart_; }
  const ScreenSaver& saver() const { return saver_; }

 private:
  void draw_frame(const BatteryTest& t);
  // Moves the body's cursor to a cell; false when the row is not shown.
  bool at(Row r, int position);
  std::string load_charge_text(const BatteryTest& t, int position);

  ConsoleStream title_, body_, status_, help_;
  int screen_code_ = 0;
  std::array<int, ROW_COUNT> rows_{};
  int blink_ = 1;
  HistoryChart chart_;
  ScreenSaver saver_;
};

// The screen a battery test shows on the console.
std::unique_ptr<RunScreen> make_live_screen();

}  // namespace zel
