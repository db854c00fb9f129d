// A stand-in for the live screen that records what the test asks of it:
// the messages posted and cleared, the screens and pages, in order.
#pragma once

#include <string>
#include <vector>

#include "battery_run/run_screen.h"

namespace zel::test {

class RecordingScreen : public TestScreen {
 public:
  void reset_state(BatteryTest&) override;
  void set_up(BatteryTest&) override;
  int screen_code() const override { return code_; }
  void put_screen(BatteryTest&, int code) override;
  void refresh_static(BatteryTest&, int) override {}
  void refresh_voltage_and_times(BatteryTest&, int) override {}
  void refresh_readings(BatteryTest&, int, int) override {}
  void write_message(const std::string& text) override;
  void clear_message() override;
  void text_page(BatteryTest& t, int flag) override;
  void history_chart(BatteryTest&, int mode) override;
  void screen_saver(BatteryTest& t, int mode) override;
  void show_cycle_results(BatteryTest& t, std::ostream& out) override;
  void show_additional_info(BatteryTest& t, std::ostream& out) override;
  void show_extra_info(BatteryTest& t, std::ostream& out) override;
  void show_diagnostics(BatteryTest& t, std::ostream& out, const std::string& prefix) override;
  std::string cycle_results_text(BatteryTest& t) override;
  std::string diagnostics_text(BatteryTest& t) override;

  // "put_screen 1", "page 128", "cycle_results console", "message <text>",
  // "clear_message", ...; the history chart's calls only when asked for.
  std::vector<std::string> events;
  bool record_history = false;
  // The message line as it stands ("" when cleared).
  std::string message;
  std::vector<std::string> messages;  // every message written

  int count(const std::string& event) const;

 private:
  int code_ = 0;
};

}  // namespace zel::test
