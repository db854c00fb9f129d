#include "tools/voltmeter.h"

#include <array>
#include <cctype>
#include <iomanip>
#include <string>

#include "measure/analyzer.h"
#include "link/timing.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "ui/console_helpers.h"
#include "ui/constants.h"
#include "ui/manipulators.h"
#include "tools/stream_format.h"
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
  void draw_page();
  void show_channel(int ch);
  void loads_off();

  Analyzer& a_;
  // Where Shift cannot be read: the loads switched on with 'l' and 'r'.
  std::array<bool, 2> switched_on_{false, false};
};

void Voltmeter::draw_page() {
  clear_screen(ClearMode::Page);
  con() << in_colour(TITLE_COLOUR) << "\n ZEL VOLTMETER\n\n" << in_colour(7);
  con() << "  Hold either 'Shift' key to turn on a 300mA load, Hit ESC to quit\n"
        << "  Press 'f' key for flashing LEDs to test multiple units under Windows(R)\n"
        << "  Press '1' or '2' to test the internal resistance of the channel 1 or 2 battery";
  if (shift_state() < 0) con() << set_xy(1, READINGS_ROW - 1) << NO_SHIFT_HINT;
  con() << std::showpoint;
}

void Voltmeter::show_channel(int ch) {
  con() << std::fixed << std::setprecision(a_.voltage_decimals);
  const int shift = shift_state();
  const bool held = shift >= 0 ? (shift & SHIFT_OF_CHANNEL[ch]) != 0 : switched_on_[ch];
  const int index = a_.load_index(ch);
  if (held && index == 0)
    a_.set_load(ch, LoadBy::Current, VOLTMETER_LOAD_MA);
  else if (!held && index != 0)
    a_.set_load(ch, LoadBy::Index, 0);
  // The LED blinks off for each reading, then shows whether a battery is there.
  a_.set_active(ch, SwitchOp::Clear);
  con() << show_cursor(false);
  timer_delay(1);
  con() << show_cursor(true);
  std::string unit;
  float v = a_.measure_battery(ch, RangeMode::Auto, 0, &unit);
  con() << "Channel " << CHANNEL_NAME[ch] << " battery voltage: " << v << unit;
  if (a_.load_index(ch) != 0)
    con() << " <" << static_cast<int>(a_.load_setting(ch, LoadQuery::IdealMa)) << "mA load on>";
  con() << clr_eol << '\n' << std::flush;
  a_.set_active(ch, v > LED_ON_VOLTS ? SwitchOp::Set : SwitchOp::Clear);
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
    con() << set_xy(1, READINGS_ROW);
    for (int ch = 0; ch < NUM_CHAN; ++ch) show_channel(ch);
    int key = 0;
    if (key_waiting()) key = key_lower(get_key());
    switch (key) {
      case 'f':
        // No load stays on while the screen is busy elsewhere.
        loads_off();
        flash_leds(a_);
        redraw = true;
        break;
      case '1':
      case '2':
        loads_off();
        measure_resistance(a_, key - '1');
        redraw = true;
        break;
      case 'l':
      case 'r':
        if (shift_state() < 0) switched_on_[key == 'l' ? 0 : 1] ^= true;
        break;
      default:
        break;
    }
    timer_delay(1);
    if (key == ESC_CHAR) {
      loads_off();
      return;
    }
  }
}

}  // namespace

void flash_leds(Analyzer& a) {
  con() << "Flashing power LED at maximum rate.\nPress ESC to flash once per second." << std::flush;
  do {
    toggle_leds(a);
    timer_delay(1);
  } while (!esc_hit());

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
