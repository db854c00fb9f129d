#include "loop_recording_screen.h"

#include <algorithm>
#include <ostream>

#include "battery_run/battery_run.h"
#include "platform/console.h"

namespace zel::test {

namespace {
constexpr int FLAGS = SCREEN_BLANK_FLAG | SCREEN_PAGE_FLAG;
const char* where(std::ostream& out) { return console_of(out) ? "console" : "file"; }
}  // namespace

void RecordingScreen::reset_state(BatteryTest&) {
  code_ = 0;
  events.push_back("reset_state");
}

void RecordingScreen::set_up(BatteryTest& t) {
  t.msg_priority = 0;
  t.msg_timeout = 0;
  events.push_back("set_up");
}

void RecordingScreen::put_screen(BatteryTest& t, int code) {
  code_ = code & ~FLAGS;
  // Drawing a frame clears the quit confirmation, as the live screen does.
  t.esc_pending = 0;
  events.push_back("put_screen " + std::to_string(code_));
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

void RecordingScreen::text_page(BatteryTest& t, int flag) {
  t.msg_priority = 0;
  t.msg_timeout = 0;
  code_ = (code_ & ~FLAGS) | flag;
  events.push_back("page " + std::to_string(flag));
}

void RecordingScreen::history_chart(BatteryTest&, int mode) {
  if (record_history) events.push_back("history " + std::to_string(mode));
}

void RecordingScreen::screen_saver(BatteryTest& t, int mode) {
  if (mode == 1) {
    text_page(t, SCREEN_BLANK_FLAG);
    events.push_back("saver 1");
  }
}

void RecordingScreen::show_cycle_results(BatteryTest& t, std::ostream& out) {
  if (console_of(out) && code_ != 0) text_page(t, SCREEN_PAGE_FLAG);
  out << "<cycle results>\n";
  events.push_back(std::string("cycle_results ") + where(out));
}

void RecordingScreen::show_additional_info(BatteryTest& t, std::ostream& out) {
  if (console_of(out)) text_page(t, SCREEN_PAGE_FLAG);
  events.push_back(std::string("additional_info ") + where(out));
}

void RecordingScreen::show_extra_info(BatteryTest& t, std::ostream& out) {
  if (console_of(out)) text_page(t, SCREEN_PAGE_FLAG);
  events.push_back(std::string("extra_info ") + where(out));
}

void RecordingScreen::show_diagnostics(BatteryTest& t, std::ostream& out, const std::string& prefix) {
  if (console_of(out)) text_page(t, SCREEN_PAGE_FLAG);
  out << prefix << "Run time Diagnositics:\n";
  events.push_back(std::string("diagnostics ") + where(out));
}

std::string RecordingScreen::cycle_results_text(BatteryTest&) {
  events.push_back("cycle_results file");
  return "<cycle results>\n";
}

std::string RecordingScreen::diagnostics_text(BatteryTest&) {
  events.push_back("diagnostics file");
  return "Run time Diagnositics:\n";
}

int RecordingScreen::count(const std::string& event) const {
  return static_cast<int>(std::count(events.begin(), events.end(), event));
}

}  // namespace zel::test
