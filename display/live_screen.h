// The live test screen and the test's pages: four console windows (title,
// body, message line, help line), the table of one 7-column cell per
// position and row, the history chart, the screen saver and the pages
// behind the test's keys.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "battery_run/run_screen.h"
#include "display/history_chart.h"
#include "display/screen_saver.h"
#include "display/screen_frame.h"
#include "platform/console.h"

namespace zel {

// Attributes of the windows.
constexpr int BODY_ATTR = 0x17;            // white on blue
constexpr int TITLE_ATTR = 0x0A;           // light green on black
constexpr int STATUS_ATTR = 0x8C;          // blinking light red on black
constexpr int STATUS_MONO_ATTR = 0x8F;     // blinking white on black

class TestDisplay : public TestScreen {
 public:
  TestDisplay();

  void reset_state(BatteryTest& t) override;
  void set_up(BatteryTest& t) override;
  int screen_code() const override { return screen_code_; }
  void put_screen(BatteryTest& t, int code) override;
  void refresh_static(BatteryTest& t, int position) override;
  void refresh_voltage_and_times(BatteryTest& t, int position) override;
  void refresh_readings(BatteryTest& t, int position, int flag) override;
  void write_message(const std::string& text) override;
  void clear_message() override;
  void text_page(BatteryTest& t, int flag) override;
  void history_chart(BatteryTest& t, int mode) override;
  void screen_saver(BatteryTest& t, int mode) override;
  void show_cycle_results(BatteryTest& t, std::ostream& out) override;
  void show_additional_info(BatteryTest& t, std::ostream& out) override;
  void show_extra_info(BatteryTest& t, std::ostream& out) override;
  void show_diagnostics(BatteryTest& t, std::ostream& out, const std::string& prefix) override;
  std::string cycle_results_text(BatteryTest& t) override;
  std::string diagnostics_text(BatteryTest& t) override;

  // The body-window row of a label; 0 when it is not shown.
  int row(Row r) const { return rows_[static_cast<std::size_t>(r)]; }
  int blink_sign() const { return blink_; }
  const HistoryChart& chart() const { return chart_; }
  const ScreenSaver& saver() const { return saver_; }

 private:
  void draw_frame(BatteryTest& t);
  // Moves the body's cursor to a cell; false when the row is not shown.
  bool at(Row r, int position);
  void ad_failure(BatteryTest& t, int position, const char* what);

  ConsoleStream title_, body_, status_, help_;
  int screen_code_ = 0;
  std::array<int, ROW_COUNT> rows_{};
  int blink_ = 1;
  HistoryChart chart_;
  ScreenSaver saver_;
};

// The screen a battery test shows on the console.
std::unique_ptr<TestScreen> make_test_display();

}  // namespace zel
