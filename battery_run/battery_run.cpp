#include "battery_run/battery_run.h"

#include <algorithm>

#include "battery_run/channel_engine.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "settings/unit_port.h"
#include "ui/console_helpers.h"

namespace zel {

BatteryTest::BatteryTest(bool just_charge_run) : just_charge(just_charge_run) {
  clear_screen(ClearMode::Page);
  analyzer = open_analyzer();
  if (analyzer->open_status != 0) {
    analyzer->report_open_status();
    analyzer.reset();
    return;
  }
  ok = true;
}

BatteryTest::~BatteryTest() = default;

void BatteryTest::show_message(const std::string& text, int priority, int timeout) {
  if (screen) screen->write_message(text);
  msg_priority = static_cast<std::int16_t>(priority);
  msg_timeout = static_cast<std::int16_t>(timeout);
  msg_read_until = person_deadline(static_cast<Micros>(timeout) * MICROS_PER_SECOND);
}

bool BatteryTest::post_message(int max_shown, const std::string& text, int priority, int timeout) {
  if (msg_priority > max_shown) return false;
  show_message(text, priority, timeout);
  return true;
}

void BatteryTest::clear_message() {
  if (screen) screen->clear_message();
  forget_message();
}

void BatteryTest::forget_message() {
  msg_priority = 0;
  msg_timeout = 0;
  msg_read_until = 0;
}

void BatteryTest::beep_for(int freq, int ticks) {
  if (ticks != 0) {
    if (!sound_on) return;
    speaker().tone(freq);
    beep_ticks_ = ticks;
    return;
  }
  if (beep_ticks_ > 0 && --beep_ticks_ == 0) speaker().silence();
}

namespace {

// A new frame: the message line was cleared with it, and so was the quit
// confirmation that it showed.
void frame_drawn(BatteryTest& t) {
  speaker().silence();
  t.esc_pending = false;
  t.forget_message();
}

}  // namespace

void BatteryTest::show_screen(ScreenKind s) {
  if (!screen) return;
  screen->show(*this, s);
  frame_drawn(*this);
}

void BatteryTest::restore_screen() {
  if (screen) show_screen(screen->selected());
}

void BatteryTest::refresh_static(int p) {
  if (showing(ScreenKind::Main)) screen->refresh_static(*this, p);
}

void BatteryTest::refresh_voltage_and_times(int p) {
  if (!showing(ScreenKind::Main) || p < 0 || p >= std::min<int>(chan_count, NUM_CHAN)) return;
  screen->refresh_voltage_and_times(*this, p);
  const ActiveChannel& A = position(p);
  const char* what = A.voltage == NO_READING   ? "A/D malfunction on channel "
                     : A.status_text == "*OV" ? "A/D over-voltage on channel "
                                              : nullptr;
  if (!what) return;
  beep_for(1000, 4);
  post_message(3, what + channel_name(A.channel), 3, 60);
}

void BatteryTest::refresh_readings(int p) {
  if (showing(ScreenKind::Main)) screen->refresh_readings(*this, p);
}

void BatteryTest::update_history() {
  if (screen && screen->update_history(*this)) frame_drawn(*this);
}

void BatteryTest::sample_history() {
  if (screen) screen->sample_history(*this);
}

void BatteryTest::enter_page(Cover c) {
  if (!screen) return;
  screen->enter_page(c);
  forget_message();
}

void BatteryTest::show_cycle_results() {
  if (!screen) return;
  speaker().silence();
  // Over a screen it is a page; at the end, with no screen left, it stays
  // below what the end said.
  if (screen->selected() != ScreenKind::None || screen->covered()) enter_page(Cover::Page);
  screen->show_cycle_results(*this);
}

void BatteryTest::show_additional_info() {
  enter_page(Cover::Page);
  if (screen) screen->show_additional_info(*this);
}

void BatteryTest::show_extra_info() {
  enter_page(Cover::Page);
  if (screen) screen->show_extra_info(*this);
}

void BatteryTest::show_diagnostics(const UnitDiagnosis& d) {
  enter_page(Cover::Page);
  if (screen) screen->show_diagnostics(*this, d);
}

void BatteryTest::start_screen_saver() {
  enter_page(Cover::Saver);
  if (screen) screen->start_saver(*this);
}

void BatteryTest::step_screen_saver() {
  if (!screen) return;
  if (screen->saver_showing()) {
    screen->step_saver(*this);
    return;
  }
  const int minutes = settings ? settings->screen_saver : 0;
  if (minutes <= 0) return;
  ++idle_count;
  if (idle_count > static_cast<std::uint32_t>(minutes) * 60) start_screen_saver();
}

bool BatteryTest::constant_current_load(int p) const {
  const ActiveChannel& A = position(p);
  if (!analyzer) return false;
  for (int ch : {static_cast<int>(A.channel), static_cast<int>(A.combined)})
    if (ch >= 0 && ch < NUM_CHAN && analyzer->load_setting(ch, LoadQuery::Index) > 0) return true;
  return false;
}

float BatteryTest::load_ma(int p) const { return analyzer ? channel_load(*this, p, LoadQuery::IdealMa) : 0.0f; }

float BatteryTest::charge_ma(int p) const {
  return analyzer ? channel_charge(*this, p, ChargeQuery::MeasuredMa) : 0.0f;
}

bool BatteryTest::high_range(int p) const {
  const int ch = position(p).channel;
  return analyzer && ch >= 0 && ch < NUM_CHAN && analyzer->range_select(ch, SwitchOp::Query) != 0;
}

bool BatteryTest::high_current_charge(int p) const {
  const int ch = position(p).channel;
  return analyzer && ch >= 0 && ch < NUM_CHAN && analyzer->charge_setting(ch, ChargeQuery::HighCurrentIndex) > 0;
}

float BatteryTest::unit_load_ma(int ch) const { return analyzer ? analyzer->load_setting(ch, LoadQuery::IdealMa) : 0.0f; }

float BatteryTest::unit_charge_ma(int ch) const {
  return analyzer ? analyzer->charge_setting(ch, ChargeQuery::MeasuredMa) : 0.0f;
}

std::string channel_name(int unit_channel) {
  return std::string(CHANNEL_NAME[static_cast<std::size_t>(unit_channel < 0 ? NUM_CHAN : unit_channel)]);
}

}  // namespace zel
