#include "tools/voltmeter.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <iomanip>
#include <string>
#include <utility>

#include "measure/analyzer.h"
#include "link/timing.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "ui/console_helpers.h"
#include "ui/constants.h"
#include "ui/manipulators.h"
#include "ui/stream_format.h"
#include "tools/unit_tool.h"

namespace zel {

const char* const NO_SHIFT_HINT =
    "  (This terminal cannot report Shift: 'l' or 'r' turns load 1 or 2 on and off)";

namespace {

constexpr unsigned VOLTMETER_LOAD_MA = 300;
constexpr int TITLE_COLOUR = 14;
constexpr int READINGS_ROW = 8;
constexpr float LED_ON_VOLTS = 0.1f;
constexpr unsigned NOMINAL_LOAD_INDEX = 3;
constexpr unsigned HIGH_LOAD_INDEX = 15;
constexpr char ESC_CHAR = 27;
const std::string OHM(1, static_cast<char>(234));
constexpr std::array<int, 2> SHIFT_OF_CHANNEL{SHIFT_LEFT, SHIFT_RIGHT};
constexpr Micros TENTH_US = MICROS_PER_SECOND / 10;
constexpr Micros SHIFT_POLL_US = 20'000;

int key_lower(Key k) { return std::tolower(key_char(k)); }

// Reads the keys waiting up to the first Esc; true when there was one.
bool esc_hit() {
  while (key_waiting())
    if (key_char(get_key()) == ESC_CHAR) return true;
  return false;
}

// The mean of two readings of the channel's battery input.
float mean_of_two(Analyzer& a, int ch, RangeMode mode) {
  float v = a.measure_battery(ch, mode, 0);
  v += a.measure_battery(ch, mode, 0);
  return v / 2;
}

void toggle_leds(Analyzer& a) {
  for (int ch = 0; ch < NUM_CHAN; ++ch) a.set_active(ch, SwitchOp::Toggle);
}

class Voltmeter {
 public:
  explicit Voltmeter(Analyzer& a) : a_(a) {}
  void run();

 private:
  // What a key asks for that takes the screen over or leaves it.
  enum class Action { None, Quit, Flash, Resistance1, Resistance2 };

  void draw_page();
  void show_channel(int ch);
  void show_line(int ch);
  bool follow_load(int ch);
  void pause();
  void take_keys();
  void loads_off();

  Analyzer& a_;
  // Where Shift cannot be read: the loads switched on with 'l' and 'r'.
  std::array<bool, 2> switched_on_{false, false};
  // The last reading of each channel, shown again when its load changes.
  std::array<float, 2> volts_{};
  std::array<std::string, 2> unit_;
  std::array<bool, 2> read_{false, false};
  Action action_ = Action::None;
};

void Voltmeter::draw_page() {
  clear_screen(ClearMode::Page);
  con() << in_colour(TITLE_COLOUR) << "\n ZEL VOLTMETER\n\n" << in_colour(7);
  con() << "  Hold either 'Shift' key to turn on a 300mA load, Hit ESC to quit\n"
        << "  Press 'f' key for flashing LEDs to test multiple units under Windows(R)\n"
        << "  Press '1' or '2' to test the internal resistance of the channel 1 or 2 battery";
  if (shift_state() < 0) con() << set_xy(1, READINGS_ROW - 1) << NO_SHIFT_HINT;
  con() << std::showpoint;
  read_ = {false, false};
}

// The load as Shift or the 'l' and 'r' keys want it; true when it changed.
bool Voltmeter::follow_load(int ch) {
  const int shift = shift_state();
  const bool held = shift >= 0 ? (shift & SHIFT_OF_CHANNEL[ch]) != 0 : switched_on_[ch];
  const int index = a_.load_index(ch);
  if (held && index == 0) {
    a_.set_load(ch, LoadBy::Current, VOLTMETER_LOAD_MA);
    return true;
  }
  if (!held && index != 0) {
    a_.set_load(ch, LoadBy::Index, 0);
    return true;
  }
  return false;
}

void Voltmeter::show_line(int ch) {
  con() << set_xy(1, READINGS_ROW + ch) << std::fixed << std::setprecision(a_.voltage_decimals);
  con() << "Channel " << CHANNEL_NAME[ch] << " battery voltage: " << volts_[ch] << unit_[ch];
  if (a_.load_index(ch) != 0)
    con() << " <" << static_cast<int>(a_.load_setting(ch, LoadQuery::IdealMa)) << "mA load on>";
  con() << clr_eol << '\n' << std::flush;
}

void Voltmeter::show_channel(int ch) {
  follow_load(ch);
  // The LED blinks off for each reading, then shows whether a battery is there.
  a_.set_active(ch, SwitchOp::Clear);
  pause();
  // Cut short by a key that leaves: the LED as the last reading had it.
  if (action_ == Action::None) {
    volts_[ch] = a_.measure_battery(ch, RangeMode::Auto, 0, &unit_[ch]);
    read_[ch] = true;
    show_line(ch);
  }
  const bool battery = read_[ch] && volts_[ch] > LED_ON_VOLTS;
  a_.set_active(ch, battery ? SwitchOp::Set : SwitchOp::Clear);
}

void Voltmeter::take_keys() {
  while (action_ == Action::None && key_waiting()) {
    const int key = key_lower(get_key());
    switch (key) {
      case ESC_CHAR: action_ = Action::Quit; break;
      case 'f': action_ = Action::Flash; break;
      case '1': action_ = Action::Resistance1; break;
      case '2': action_ = Action::Resistance2; break;
      case 'l':
      case 'r':
        if (shift_state() < 0) switched_on_[key == 'l' ? 0 : 1] ^= true;
        break;
      default: break;
    }
  }
}

// A tenth of a second, the screen's rhythm; a key or a change of Shift is
// acted on the moment it comes, not a pass later. Shift sends no byte to
// wake the wait, so where it can be read it is looked at every few
// hundredths.
void Voltmeter::pause() {
  const Micros end = now_us() + TENTH_US;
  while (action_ == Action::None) {
    const Micros now = now_us();
    if (now >= end) return;
    const int shift = shift_state();
    const bool key = wait_key_until(shift >= 0 ? std::min(end, now + SHIFT_POLL_US) : end);
    if (key) take_keys();
    if (action_ != Action::None || (!key && shift_state() == shift)) continue;
    for (int ch = 0; ch < NUM_CHAN; ++ch)
      if (follow_load(ch) && read_[ch]) show_line(ch);
  }
}

void Voltmeter::loads_off() {
  for (int ch = 0; ch < NUM_CHAN; ++ch) {
    switched_on_[ch] = false;
    if (a_.load_index(ch) != 0) a_.set_load(ch, LoadBy::Index, 0);
  }
}

void Voltmeter::run() {
  bool redraw = true;
  for (;;) {
    if (redraw) {
      draw_page();
      redraw = false;
    }
    // No cursor blinks among the readings: hidden while they are taken,
    // back for every screen that asks for a key.
    con() << show_cursor(false);
    for (int ch = 0; ch < NUM_CHAN && action_ == Action::None; ++ch) show_channel(ch);
    if (action_ == Action::None) pause();
    const Action action = std::exchange(action_, Action::None);
    if (action != Action::None) con() << show_cursor(true);
    switch (action) {
      case Action::Quit:
        loads_off();
        return;
      case Action::Flash:
        // No load stays on while the screen is busy elsewhere.
        loads_off();
        flash_leds(a_);
        redraw = true;
        break;
      case Action::Resistance1:
      case Action::Resistance2:
        loads_off();
        measure_resistance(a_, action == Action::Resistance1 ? 0 : 1);
        redraw = true;
        break;
      case Action::None:
        break;
    }
  }
}

}  // namespace

void flash_leds(Analyzer& a) {
  con() << "Flashing power LED at maximum rate.\nPress ESC to flash once per second." << std::flush;
  // A tenth of a second between toggles; Esc is taken the moment it comes.
  for (bool esc = false; !esc;) {
    toggle_leds(a);
    const Micros next = now_us() + TENTH_US;
    while (!(esc = esc_hit()) && wait_key_until(next)) {
    }
  }

  con() << "Flashing once per second.\n" << std::flush;
  // Seconds from the monotonic clock: midnight is no missed second.
  const Micros start = now_us();
  long previous = 0, missed = 0;
  int ticks = 0;
  timer_wrapped();  // primed: only the ticks from now on count
  while (!esc_hit()) {
    if (!timer_wrapped()) {
      wait_key_or_tick();
      continue;
    }
    // The seconds are looked at on every second tick.
    if (++ticks % 2 != 0) continue;
    const long t = static_cast<long>((now_us() - start) / MICROS_PER_SECOND);
    if (t == previous) continue;
    con() << "seconds: " << t << ", ticks: " << ticks << " out of 36, total missed seconds: " << missed;
    if (t > previous + 1) {
      con() << " **MISSED " << t - previous - 1 << " SECS!\n";
      missed += t - previous - 1;
    } else {
      con() << "\n";
    }
    con() << std::flush;
    toggle_leds(a);
    previous = t;
    ticks = 0;
  }
}

void measure_resistance(Analyzer& a, int ch) {
  ZEL_ASSERT(ch == 0 || ch == 1, "VOLT");
  StreamFormat keep(con());
  con() << std::fixed << std::showpoint << std::setprecision(a.voltage_decimals);
  con() << "\nMeasuring battery load resistance of chan " << CHANNEL_NAME[ch] << ".\n\n";
  con() << "Lead calibration:\nShort battery connector leads together (NOT BATTERY!)\n"
           "Press 'm' to measure, otherwise this step is skipped\n"
        << std::flush;
  bool lead_measured = false;
  float lead_ohms = 0;
  if (key_lower(get_key()) == 'm') {
    const float v0 = mean_of_two(a, ch, RangeMode::Auto);
    a.set_charge(ch, ChargeBy::Code, FULL_CHARGE);
    const float current = a.charge_setting(ch, ChargeQuery::MeasuredMa);
    const float v1 = mean_of_two(a, ch, RangeMode::Auto);
    a.set_charge(ch, ChargeBy::Code, 0);
    con() << "At " << static_cast<int>(current) << "mA, voltage goes from " << v0 << "V to " << v1
          << "V which gives:\n";
    if (current != 0) {
      lead_ohms = (v1 - v0) * MILLI / current;
      lead_measured = true;
      con() << "Wire resistance = " << lead_ohms << OHM << ".\n";
    } else {
      // The charger did not switch on: there is no figure to correct with.
      con() << "No current flowed, so the wire resistance is unknown.\n";
    }
    if (v0 > LED_ON_VOLTS)
      con() << "WARNING: You're not susposed to have battery connected during calibration!\n";
    con() << "Now connect battery then press any key.\n" << std::flush;
    get_key();
  }

  con() << std::setprecision(3);
  const float v_none = mean_of_two(a, ch, RangeMode::Auto);
  con() << "No load: " << v_none << "V\n";

  // Each load settles for six seconds before it is read.
  auto settle = [] {
    for (int i = 0; i < 3; ++i) {
      timer_delay(20);
      con() << '.' << std::flush;
    }
  };
  con() << "Nominal load: " << std::flush;
  a.set_load(ch, LoadBy::Index, NOMINAL_LOAD_INDEX);
  settle();
  const float i_nominal = a.load_setting(ch, LoadQuery::MeasuredMa);
  const float v_nominal = mean_of_two(a, ch, RangeMode::Auto);
  con() << " " << static_cast<int>(i_nominal) << "mA, " << v_nominal << "V\n";

  con() << "High load: " << std::flush;
  a.set_load(ch, LoadBy::Index, HIGH_LOAD_INDEX);
  settle();
  const float i_high = a.load_setting(ch, LoadQuery::MeasuredMa);
  const float v_high = mean_of_two(a, ch, RangeMode::Held);
  const float i_now = a.load_setting(ch, LoadQuery::BatteryCurrent);
  con() << " " << static_cast<int>(i_high) << "mA, " << v_high << "V\n";
  if (i_high * 0.92f > i_now)
    con() << "WARNING: Battery voltage is too low for meaningful results!\n"
             "You need at least two cells for testing internal resistance\n";
  a.set_load(ch, LoadBy::Index, 0);

  // What the unit sees: the battery's own resistance and the leads'.
  const float total = i_nominal != i_high ? (v_nominal - v_high) * MILLI / (i_high - i_nominal) : 0;
  if (total > 0) {
    con() << "Total Resistance: " << total << OHM << ".\n";
    if (lead_measured) con() << "Calibrated Resistance: " << total - lead_ohms << OHM << ".\n";
  } else {
    con() << "Unable to measure resistance.\n";
  }
  con() << std::flush;
  hit_any_key(PauseMode::Now);
}

void run_voltmeter(UnitTool& tool) {
  if (tool.count == 0 || !tool.analyzer) {
    con() << "No units to check voltage.\n" << in_colour(7);
    return;
  }
  StreamFormat keep(con());
  con() << in_colour(7);
  tool.analyzer->reset_analyzer(0);
  Voltmeter(*tool.analyzer).run();
  con() << in_colour(7);
}

}  // namespace zel
