#include "battery_run/safety_monitors.h"

#include <algorithm>
#include <cmath>

#include "battery_run/channel_engine.h"
#include "battery_run/ring_stats.h"
#include "link/line_protocol.h"
#include "measure/ad_interface.h"

namespace zel {

namespace {

constexpr float PAIR_DIFFERENCE_V = 1.0f;
constexpr float FAN_POWER_GAP_W = 0.2f;

bool failed_temperature(float c) { return c == NO_READING || c <= -100.0f; }

std::int16_t limit_countdown_for(const BatteryTest& t) { return t.fan_on ? 30 : 300; }

// Readings in a row after which a unit that does something else than its
// word tells it has the channel switched off.
constexpr std::uint16_t DISOBEYED_LIMIT = 5;
// A measured load current this far from the one set (and this part of it)
// is not the load the word asks for.
constexpr float LOAD_SLACK_MA = 50.0f;
constexpr float LOAD_SLACK_PART = 0.25f;

// What one reading says about the unit against the word in force.
struct Disobedience {
  bool found = false;
  int channel = 0;     // the unit channel
  bool busy = false;   // it took no word
  float measured = 0;  // else its load current, mA
  float set = 0;       // and the one its word sets
};

// A position's unit channels as its reading finds them. A failed reading
// says nothing about the currents, but a powered unit that does not take
// the word in force keeps doing whatever its last word said. A load
// circuit that carries the other channel's high charge current is not a
// load.
Disobedience disobedience(BatteryTest& t, int p, bool powered) {
  Analyzer& a = t.unit_analyzer();
  const ActiveChannel& A = t.position(p);
  Disobedience d;
  d.channel = A.channel;
  if (!powered) return d;
  if (A.reading_failed) {
    d.busy = d.found = write_sp(read_sp(1)) != 0;
    return d;
  }
  for (int k : {static_cast<int>(A.channel), static_cast<int>(A.combined)}) {
    if (k != 0 && k != 1) continue;
    if (a.high_current_index[static_cast<std::size_t>(1 - k)] >= 0) continue;
    std::string text;
    const int input = AD_BATTERY_CURRENT[static_cast<std::size_t>(k)];
    const float measured = a.convert_reading(a.read_raw(input), input, &text);
    // A failed or over-range reading says nothing.
    if (text.empty() || text[0] == '*') continue;
    const float set = a.load_setting(k, LoadQuery::MeasuredMa);
    if (!(std::fabs(measured - set) > std::max(LOAD_SLACK_MA, LOAD_SLACK_PART * set))) continue;
    d.found = true;
    d.channel = k;
    d.measured = measured;
    d.set = set;
    return d;
  }
  return d;
}

constexpr const char* DISOBEYED_TEXT = " does not do what it was told, switching it off!";

// Counts the readings in a row that found the unit disobeying; true when
// the position's channel is to be switched off now. After that the alarm
// goes on while the unit still disobeys.
bool note_disobedience(BatteryTest& t, int p, const Disobedience& d) {
  ActiveChannel& A = t.position(p);
  if (!d.found) {
    A.disobeyed_readings = 0;
    return false;
  }
  if (A.disobeyed_readings < DISOBEYED_LIMIT) ++A.disobeyed_readings;
  if (A.disobeyed_readings < DISOBEYED_LIMIT) return false;
  t.beep_for(2000, 5);
  const std::string message = "ZEL channel " + channel_name(d.channel) + DISOBEYED_TEXT;
  if (A.disobeyed) {
    t.post_message(4, message, 5, 300);
    return false;
  }
  A.disobeyed = true;
  if (d.busy)
    t.writer.unit_disobeyed_busy(d.channel, t.elapsed);
  else
    t.writer.unit_disobeyed_current(d.channel, t.elapsed, d.measured, d.set);
  t.show_message(message, 5, 300);
  return true;
}

}  // namespace

bool read_channel(BatteryTest& t, int p, std::uint32_t dt) {
  Analyzer& a = t.unit_analyzer();
  ActiveChannel& A = t.position(p);
  const int c = A.channel, m = A.combined;

  const bool powered = a.unit_powered();
  // Back from a power loss: its register came up empty, so nothing flowed
  // since the last step.
  bool back = false;
  if (!powered) {
    t.beep_for(500, 5);
    t.post_message(5, "Your ZEL has turned off!  Attempting to reset it.", 5, 300);
    t.writer.unit_switched_off(t.elapsed);
    ++A.ad_errors;
    t.unit_was_off = true;
  } else if (t.unit_was_off) {
    // Powered again: the word in force puts every load, charger and range
    // back where the test had them.
    a.reset_unit(1);
    t.unit_was_off = false;
    back = true;
  }

  A.voltage = a.measure_battery(m == NEITHER ? c : BOTH_CHANNELS, RangeMode::Auto,
                                A.charger_off_during_ad, &A.status_text);
  push_voltage(A, A.voltage);
  track_peak(A);
  for (int k = 0; k < NUM_CHAN; ++k) t.unit_aux(k).unit_voltage = a.last_voltage[k];

  if (m != NEITHER && A.voltage != NO_READING &&
      std::fabs(t.unit_aux(0).unit_voltage - t.unit_aux(1).unit_voltage) > PAIR_DIFFERENCE_V) {
    t.beep_for(1000, 4);
    t.post_message(2,
                   "Voltage difference of more than 1V on channels " + channel_name(c) + " and " +
                       channel_name(m),
                   2, 60);
  }

  A.reading_failed = A.voltage == NO_READING;
  if (A.reading_failed) {
    ++A.ad_errors;
    t.writer.ad_error(c, t.elapsed);
  }

  const Disobedience d = disobedience(t, p, powered);
  const bool switch_off = note_disobedience(t, p, d);
  // The reading counts only when it says the current flowed as set.
  if (!A.reading_failed && !back && !d.found) {
    A.raw_v_sum += static_cast<double>(dt) * A.voltage;
    A.raw_dt += dt;
  }
  return switch_off;
}

float lower_load(BatteryTest& t, int p, int k) {
  Analyzer& a = t.unit_analyzer();
  ActiveChannel& A = t.position(p);
  const auto& table = a.cal.ideal.load[static_cast<std::size_t>(k)];
  const float now = a.load_setting(k, LoadQuery::IdealMa);
  if (now <= 0) return -1;
  const float want = std::max(now - static_cast<float>(t.load_step), 0.0f);
  // The nearest step below the present one; on a tie the higher, as the
  // nearest-current rule has it. Step 0 is off.
  int best = 0;
  for (int j = 1; j < NUM_LOAD; ++j) {
    float e = table[static_cast<std::size_t>(j)];
    if (!(e < now) || e <= 0) continue;
    float d = std::fabs(e - want);
    float bd = std::fabs(table[static_cast<std::size_t>(best)] - want);
    if (d < bd || (d == bd && e > table[static_cast<std::size_t>(best)])) best = j;
  }
  a.set_load(k, LoadBy::Index, static_cast<unsigned>(best));
  const float got = a.load_setting(k, LoadQuery::IdealMa);
  const float less = now - got;
  A.iload = static_cast<std::uint16_t>(std::max(0.0f, static_cast<float>(A.iload) - less));
  t.refresh_static(p);
  return got;
}

void check_temperature(BatteryTest& t, int p, int k, std::uint32_t seconds) {
  Analyzer& a = t.unit_analyzer();
  ActiveChannel& A = t.position(p);
  ChannelAux& x = t.unit_aux(k);

  float reading = a.read_temperature(k, TempKind::Degrees);
  if (failed_temperature(reading)) {
    // Not a cool heat sink: the last good value stands. The failure is
    // counted and shown as the A/D's own failures are, unless the
    // position's reading of this cycle failed too: then it is that one
    // error, already counted and shown.
    if (!A.reading_failed) {
      ++A.ad_errors;
      t.writer.ad_error(k, t.elapsed);
      t.beep_for(2000, 2);
      t.post_message(3, "Can't read the temperature of ZEL channel " + channel_name(k) + "!", 3, 60);
    }
    if (x.heat_sink_temp == HEAT_SINK_UNREAD) return;
  } else {
    x.heat_sink_temp = reading;
  }

  if (static_cast<float>(x.temp_limit) < x.heat_sink_temp) {
    x.temp_limit = static_cast<std::int16_t>(x.temp_limit + 2);
    x.limit_countdown = limit_countdown_for(t);
    t.beep_for(2000, 2);
    t.post_message(4,
                   "ZEL channel " + channel_name(k) + " temperature too high, reducing load current!",
                   4, 60);
    float got = lower_load(t, p, k);
    if (got < 0) return;
    t.writer.load_lowered_for_temperature(k, got, x.heat_sink_temp, t.elapsed);
    return;
  }
  if (x.limit_countdown < 0) return;
  x.limit_countdown = static_cast<std::int16_t>(
      std::max<long>(static_cast<long>(x.limit_countdown) - static_cast<long>(seconds), -1));
  if (x.limit_countdown > 0) return;
  const auto& fan = a.cal.measured.fan[static_cast<std::size_t>(k)];
  const float base = t.fan_on ? std::trunc(fan.fan_overtemp_limit)
                              : static_cast<float>(a.cal.measured.overtemp_limit[static_cast<std::size_t>(k)]);
  if (static_cast<float>(x.temp_limit) > base) {
    x.temp_limit = static_cast<std::int16_t>(x.temp_limit - 2);
    x.limit_countdown = limit_countdown_for(t);
  } else {
    x.limit_countdown = -1;
  }
}

void check_power(BatteryTest& t, int p, int k) {
  Analyzer& a = t.unit_analyzer();
  ChannelAux& x = t.unit_aux(k);
  const float limit = t.fan_present ? a.cal.measured.fan[static_cast<std::size_t>(k)].fan_max_power
                                    : a.cal.measured.max_power[static_cast<std::size_t>(k)];
  if (!(limit < x.load_power)) return;
  t.beep_for(2000, 2);
  t.post_message(4, "Too much power on channel " + channel_name(k) + ", reducing load current!", 4, 60);
  float got = lower_load(t, p, k);
  if (got < 0) return;
  t.writer.load_lowered_for_power(k, got, x.load_power, t.elapsed);
}

bool check_over_voltage(BatteryTest& t, int p) {
  ActiveChannel& A = t.position(p);
  if (channel_load(t, p, LoadQuery::IdealMa) == 0 || A.status_text != "*OV") return false;
  t.beep_for(2000, 2);
  t.post_message(4, "Over voltage on channel " + channel_name(A.channel) + ", shutting off load current!",
                 4, 60);
  set_channel_load(t, p, LoadBy::Current, 0);
  A.iload = 0;
  t.refresh_static(p);
  t.writer.load_off_for_over_voltage(p, t.elapsed);
  return true;
}

void fan_control(BatteryTest& t) {
  if (!t.fan_present) return;
  Analyzer& a = t.unit_analyzer();
  const FanRecord& f0 = a.cal.measured.fan[0];
  const float power = std::max(t.unit_aux(0).load_power, t.unit_aux(1).load_power);
  float current = 0;
  for (int p = 0; p < t.chan_count; ++p) {
    const ActiveChannel& A = t.position(p);
    if (A.state != STATE_DISCHARGE) continue;
    current = std::max(current, a.load_setting(A.channel, LoadQuery::IdealMa));
    if (A.combined != NEITHER) current = std::max(current, a.load_setting(A.combined, LoadQuery::IdealMa));
  }
  if (!t.fan_on) {
    if (!(f0.fan_on_power < power || f0.fan_on_current <= current)) return;
    a.set_fan(SwitchOp::Set);
    t.fan_on = true;
    for (int k = 0; k < NUM_CHAN; ++k) {
      t.unit_aux(k).temp_limit =
          static_cast<std::int16_t>(a.cal.measured.fan[static_cast<std::size_t>(k)].fan_overtemp_limit);
      t.unit_aux(k).limit_countdown = -1;
    }
    t.beep_for(500, 1);
    t.post_message(1, "Turning fan on.", 1, 60);
    return;
  }
  if (!(f0.fan_on_power - FAN_POWER_GAP_W > power && f0.fan_on_current > current)) return;
  a.set_fan(SwitchOp::Clear);
  t.fan_on = false;
  for (int k = 0; k < NUM_CHAN; ++k) {
    t.unit_aux(k).temp_limit = a.cal.measured.overtemp_limit[static_cast<std::size_t>(k)];
    t.unit_aux(k).limit_countdown = -1;
  }
  t.beep_for(500, 1);
  t.post_message(1, "Turning fan off.", 1, 60);
}

void check_over_x(BatteryTest& t, std::uint32_t seconds) {
  Analyzer& a = t.unit_analyzer();
  for (int p = 0; p < t.chan_count; ++p) {
    ActiveChannel& A = t.position(p);
    const int c = A.channel, m = A.combined;
    check_temperature(t, p, c, seconds);
    if (m != NEITHER) check_temperature(t, p, m, seconds);
    if (A.voltage != NO_READING) {
      if (static_cast<float>(A.n_cells) * (A.cutoff - LOW_VOLT_MARGIN) > A.voltage) {
        t.beep_for(2000, 2);
        t.post_message(2, "Channel " + channel_name(c) + "'s Voltage is too low.", 2, 20);
      }
      // A failed reading leaves the last power standing.
      t.unit_aux(c).load_power = a.load_setting(c, LoadQuery::MeasuredMa) * A.voltage / 1000;
      if (m != NEITHER)
        t.unit_aux(m).load_power =
            a.load_setting(m, LoadQuery::MeasuredMa) * A.voltage / 1000;
    }
    if (A.state == STATE_DISCHARGE && A.t_discharge != 0) {
      if (check_over_voltage(t, p)) continue;
      check_power(t, p, c);
      if (m != NEITHER) check_power(t, p, m);
    }
  }
  fan_control(t);
}

}  // namespace zel
