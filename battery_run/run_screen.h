// What the battery test asks of its live screen and pages. The screen
// itself lives with the other screens of a test; the test only calls this
// interface, so the engine decides and never draws.
#pragma once

#include <iosfwd>
#include <string>

namespace zel {

class BatteryTest;

// Screen codes and their flag bits.
constexpr int SCREEN_MAIN = 1;
constexpr int SCREEN_HISTORY = 2;
constexpr int SCREEN_BLANK_FLAG = 0x40;  // the screen saver's line is showing
constexpr int SCREEN_PAGE_FLAG = 0x80;   // a text page is showing

class TestScreen {
 public:
  virtual ~TestScreen() = default;

  // The display state back to its start (the test set-up, before any page).
  virtual void reset_state(BatteryTest& t) = 0;
  // The windows and rows, at the start of the test before the first screen.
  virtual void set_up(BatteryTest& t) = 0;

  virtual int screen_code() const = 0;
  // Selects and redraws a screen; the flag bits are stripped.
  virtual void put_screen(BatteryTest& t, int code) = 0;

  // The cells of one position.
  virtual void refresh_static(BatteryTest& t, int position) = 0;
  virtual void refresh_voltage_and_times(BatteryTest& t, int position) = 0;
  virtual void refresh_readings(BatteryTest& t, int position, int flag) = 0;

  // The message line: the text, clear to the end of the line, a carriage
  // return. Priorities and lifetimes are the test's.
  virtual void write_message(const std::string& text) = 0;
  virtual void clear_message() = 0;

  // Before a page writes: full-screen console, the message fields cleared,
  // the screen code's flag set (SCREEN_BLANK_FLAG or SCREEN_PAGE_FLAG).
  virtual void text_page(BatteryTest& t, int flag) = 0;

  // mode 1 full redraw, 0 the newest row, 2 the sampling call.
  virtual void history_chart(BatteryTest& t, int mode) = 0;
  // mode 1 start, 0 one step (which also starts it after the idle time).
  virtual void screen_saver(BatteryTest& t, int mode) = 0;

  // The pages.
  virtual void show_cycle_results(BatteryTest& t, std::ostream& out) = 0;
  virtual void show_additional_info(BatteryTest& t, std::ostream& out) = 0;
  virtual void show_extra_info(BatteryTest& t, std::ostream& out) = 0;
  virtual void show_diagnostics(BatteryTest& t, std::ostream& out, const std::string& prefix) = 0;
  // The texts of two pages for the results file: the cycle results table,
  // and the diagnostics without the console's blank lines.
  virtual std::string cycle_results_text(BatteryTest& t) = 0;
  virtual std::string diagnostics_text(BatteryTest& t) = 0;
};

}  // namespace zel
