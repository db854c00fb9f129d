// A stand-in for the live screen that records what the test asks of it:
// the messages posted and cleared, the screens and pages, in order.
#pragma once

#include <string>
#include <vector>

#include "battery_run/run_screen.h"

namespace zel::test {

class RecordingScreen : public RunScreen {
 public:
  void reset() override;
  void set_up() override;
  ScreenKind selected() const override { return selected_; }
  bool covered() const override { return cover_ != 0; }
  bool saver_showing() const override { return cover_ == SAVER; }
  void show(const BatteryTest&, ScreenKind s) override;
  void refresh_static(const BatteryTest&, int) override {}
  void refresh_voltage_and_times(const BatteryTest&, int) override {}
  void refresh_readings(const BatteryTest&, int) override {}
  bool update_history(const BatteryTest&) override;
  void sample_history(const BatteryTest&) override;
  void write_message(const std::string& text) override;
  void clear_message() override;
  void enter_page(Cover c) override;
  void start_saver(const BatteryTest&) override;
  void step_saver(const BatteryTest&) override {}
  void show_cycle_results(const BatteryTest& t) override;
  void show_additional_info(const BatteryTest& t) override;
  void show_extra_info(const BatteryTest& t) override;
  void show_diagnostics(const BatteryTest& t, const UnitDiagnosis& d) override;
  std::string cycle_results_text(const BatteryTest& t) override;
  std::string diagnostics_text(const BatteryTest& t, const UnitDiagnosis& d) override;

  // "put_screen 1", "page 128", "cycle_results console", "message <text>",
  // "clear_message", ...; the history chart's calls only when asked for.
  std::vector<std::string> events;
  bool record_history = false;
  // The message line as it stands ("" when cleared).
  std::string message;
  std::vector<std::string> messages;  // every message written

  int count(const std::string& event) const;

 private:
  // As the live screen's flags.
  static constexpr int SAVER = 0x40, PAGE = 0x80;
  ScreenKind selected_ = ScreenKind::None;
  int cover_ = 0;
};

}  // namespace zel::test
