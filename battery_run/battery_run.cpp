#include "battery_run/battery_run.h"

#include "platform/platform.h"
#include "settings/unit_port.h"
#include "ui/console_helpers.h"

namespace zel {

BatteryTest::BatteryTest(bool just_charge_run) : just_charge(just_charge_run ? 1 : 0) {
  clear_screen(ClearMode::Page);
  analyzer = open_analyzer();
  if (analyzer->open_status != 0) {
    analyzer->report_open_status();
    analyzer.reset();
    return;
  }
  ok = 1;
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

void BatteryTest::refresh_static(int position) {
  if (screen && screen->screen_code() == SCREEN_MAIN) screen->refresh_static(*this, position);
}

std::string channel_name(int unit_channel) {
  return std::string(CHANNEL_NAME[static_cast<std::size_t>(unit_channel < 0 ? NUM_CHAN : unit_channel)]);
}

}  // namespace zel
