#include "loop_recording_screen.h"

#include <algorithm>
#include <ostream>

#include "battery_run/battery_run.h"
#include "platform/console.h"

namespace zel::test {

void RecordingScreen::reset() {
  selected_ = ScreenKind::None;
  cover_ = 0;
  events.push_back("reset_state");
}

void RecordingScreen::set_up() { events.push_back("set_up"); }

void RecordingScreen::show(const BatteryTest&, ScreenKind s) {
  selected_ = s;
  cover_ = 0;
  events.push_back("put_screen " + std::to_string(static_cast<int>(s)));
}

bool RecordingScreen::update_history(const BatteryTest&) {
  if (record_history) events.push_back("history 0");
  return false;
}

void RecordingScreen::sample_history(const BatteryTest&) {
  if (record_history) events.push_back("history 2");
}

void RecordingScreen::write_message(const std::string& text) {
  message = text;
  messages.push_back(text);
  events.push_back("message " + text);
}

void RecordingScreen::clear_message() {
  message.clear();
  events.push_back("clear_message");
}

void RecordingScreen::enter_page(Cover c) {
  cover_ = c == Cover::Saver ? SAVER : PAGE;
  events.push_back("page " + std::to_string(cover_));
}

void RecordingScreen::start_saver(const BatteryTest&) { events.push_back("saver 1"); }

void RecordingScreen::show_cycle_results(const BatteryTest&) {
  con() << "<cycle results>\n";
  events.push_back("cycle_results console");
}

void RecordingScreen::show_additional_info(const BatteryTest&) { events.push_back("additional_info console"); }

void RecordingScreen::show_extra_info(const BatteryTest&) { events.push_back("extra_info console"); }

void RecordingScreen::show_diagnostics(const BatteryTest&, const UnitDiagnosis&) {
  con() << "Run time Diagnositics:\n";
  events.push_back("diagnostics console");
}

std::string RecordingScreen::cycle_results_text(const BatteryTest&) {
  events.push_back("cycle_results file");
  return "<cycle results>\n";
}

std::string RecordingScreen::diagnostics_text(const BatteryTest&, const UnitDiagnosis&) {
  events.push_back("diagnostics file");
  return "Run time Diagnositics:\n";
}

int RecordingScreen::count(const std::string& event) const {
  return static_cast<int>(std::count(events.begin(), events.end(), event));
}

}  // namespace zel::test
