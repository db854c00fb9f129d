// Placeholder until the live screen lands: it shows nothing and keeps only
// the screen code.
#include "display/test_display.h"

namespace zel {

namespace {

class PlaceholderScreen : public TestScreen {
 public:
  void reset_state(BatteryTest&) override {}
  void set_up(BatteryTest&) override {}
  int screen_code() const override { return code_; }
  void put_screen(BatteryTest&, int code) override { code_ = code & ~(SCREEN_BLANK_FLAG | SCREEN_PAGE_FLAG); }
  void refresh_static(BatteryTest&, int) override {}
  void refresh_voltage_and_times(BatteryTest&, int) override {}
  void refresh_readings(BatteryTest&, int, int) override {}
  void write_message(const std::string&) override {}
  void clear_message() override {}
  void text_page(BatteryTest&, int flag) override { code_ = (code_ & ~(SCREEN_BLANK_FLAG | SCREEN_PAGE_FLAG)) | flag; }
  void history_chart(BatteryTest&, int) override {}
  void screen_saver(BatteryTest&, int) override {}
  void show_cycle_results(BatteryTest&, std::ostream&) override {}
  void show_additional_info(BatteryTest&, std::ostream&) override {}
  void show_extra_info(BatteryTest&, std::ostream&) override {}
  void show_diagnostics(BatteryTest&, std::ostream&, const std::string&) override {}

 private:
  int code_ = 0;
};

}  // namespace

std::unique_ptr<TestScreen> make_test_display() { return std::make_unique<PlaceholderScreen>(); }

}  // namespace zel
