#include "battery_run/charge_control.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "battery_run/channel_engine.h"
#include "battery_run/inflection_tracker.h"
#include "battery_run/ring_stats.h"
#include "measure/ad_interface.h"
#include "settings/settings.h"

namespace zel {

namespace {

float sense_ma(const ActiveChannel& a) { return a.bs ? a.bs->i_sense : 0.0f; }

// The volts of one count of a position's voltage reading in its present range.
float reading_step(Analyzer& a, const ActiveChannel& A) {
  return a.resolution(AD_BATTERY_VOLTAGE[static_cast<std::size_t>(A.channel)]) / 1000.0f;
}

}  // namespace

unsigned sense_compensated(unsigned current, float i_sense) {
  current = normalise_current_code(current);
  if (current == 0 || current >= FULL_CHARGE) return current;
  double ma = std::trunc(static_cast<double>(current) - i_sense);
  // More than the source gives is full on, never a code by accident.
  return static_cast<unsigned>(std::clamp(ma, 0.0, static_cast<double>(FULL_CHARGE)));
}

int quick_charge_exit(const ActiveChannel& a, bool ending, float reading_step_v) {
  const BatteryProfile& bp = *a.BP;
  const bool cv = bp.charge_type == CHARGE_VOLTAGE;
  const bool peak = bp.charge_type == CHARGE_PEAK;
  if (ending) return QC_FORCED;
  if ((cv || peak) && a.status_text == "*OV") return QC_OVER_VOLTAGE;
  if (a.t_quick >= charge_seconds(bp.charge_quick_min)) return QC_TIME_OUT;
  if (cv && a.voltage != NO_READING && static_cast<float>(a.n_cells) * bp.float_charge < a.voltage)
    return QC_FLOAT_VOLTAGE;
  if (peak && (bp.inflection & 1) && a.infl.infl_phase == 200) return QC_INFLECTION;
  if (peak && a.t_quick > bp.delta_peak_min_sec) {
    RingStats now = ring_stats(a, PEAK_READINGS, RingMean::All);
    float delta = std::max(static_cast<float>(a.n_cells) * bp.delta_peak_v, reading_step_v);
    if (now.count > 0 && a.peak_voltage - delta > now.mean) return QC_PEAK;
  }
  if (bp.qcharge_exit_temp < a.battery_temp) return QC_TEMPERATURE;
  return QC_NONE;
}

void quick_charge_entry(BatteryTest& t, int p) {
  ActiveChannel& A = t.position(p);
  const BatteryProfile& bp = *A.BP;
  if (bp.isource_quick != 0)
    set_channel_charge(t, p, ChargeBy::MeasuredMa, sense_compensated(bp.isource_quick, sense_ma(A)));
  t.writer.quick_charge_started(A.channel, t.elapsed);
  reset_calc(t, p);
  A.peak_voltage = 0;
  // A peak charge decides on small changes of the voltage, so it reads the
  // pack at the same point of its charge current every time: with the
  // charger off. A current from the shared source is on in some readings
  // and off in others, and even a full-on charger gets only half the source
  // in the ticks of the other channel's charger; read with the current on,
  // that pattern would pass for a peak.
  const unsigned quick = normalise_current_code(bp.isource_quick);
  const bool shut_off = settings && settings->ShutChargerOffDuringAD;
  if (bp.charge_type == CHARGE_PEAK)
    A.charger_off_during_ad = true;
  else
    A.charger_off_during_ad = quick != FULL_CHARGE && shut_off;
  t.refresh_static(p);
  clear_voltage_ring(A);
  reset_inflection(A.infl);
}

int quick_charge_decide(ActiveChannel& A, std::uint32_t elapsed, std::uint32_t dt, bool ending,
                        float reading_step_v) {
  track_inflection(A, elapsed);
  int reason = quick_charge_exit(A, ending, reading_step_v);
  if (reason == QC_NONE) {
    // The peak counts only after the minimum time.
    if (A.t_quick <= A.BP->delta_peak_min_sec) A.peak_voltage = 0;
    A.t_quick += dt;
  }
  return reason;
}

bool quick_charge_step(BatteryTest& t, int p, std::uint32_t dt, bool ending) {
  ActiveChannel& A = t.position(p);
  int reason = quick_charge_decide(A, t.elapsed, dt, ending, reading_step(t.unit_analyzer(), A));
  if (reason == QC_NONE) return false;
  set_channel_charge(t, p, ChargeBy::MeasuredMa, 0);
  t.writer.quick_charge_ended(A.channel, t.elapsed, reason);
  if (reason == QC_OVER_VOLTAGE) {
    t.beep_for(2000, 2);
    t.post_message(4,
                   "Over voltage on channel " + channel_name(A.channel) +
                       ", prematurly terminating quick charge!",
                   4, 300);
  }
  return true;
}

void standard_charge_entry(BatteryTest& t, int p) {
  Analyzer& a = t.unit_analyzer();
  ActiveChannel& A = t.position(p);
  const BatteryProfile& bp = *A.BP;
  unsigned current = bp.isource_stand;
  // A constant-voltage charge goes on at the quick current, which the float
  // regulation then lowers.
  if (bp.charge_type == CHARGE_VOLTAGE)
    current = a.cal.current_ma(A.channel, bp.isource_quick, A.combined != NEITHER ? 2.0f : 1.0f);
  set_channel_charge(t, p, ChargeBy::MeasuredMa, sense_compensated(current, sense_ma(A)));
  t.writer.standard_charge_started(A.channel, t.elapsed);
  A.charger_off_during_ad = true;
  A.i_charge_set = static_cast<std::uint16_t>(
      std::clamp(channel_charge(t, p, ChargeQuery::MeasuredMa), 0.0f, 65535.0f));
  t.refresh_static(p);
}

bool standard_charge_step(BatteryTest& t, int p, std::uint32_t dt, bool ending) {
  ActiveChannel& A = t.position(p);
  const BatteryProfile& bp = *A.BP;
  const bool cv = bp.charge_type == CHARGE_VOLTAGE;
  const std::uint32_t limit = charge_seconds(bp.charge_stand_min);
  bool by_current = false;
  if (!ending) {
    if (cv) {
      // The regulated current has fallen to the end current.
      long net = static_cast<long>(A.i_charge_set) - static_cast<long>(std::fabs(sense_ma(A)));
      by_current = net < static_cast<long>(bp.isource_stand);
    }
    if (!by_current && A.t_standard < limit) {
      A.t_standard += dt;
      return false;
    }
  }
  StandardChargeEnd why = StandardChargeEnd::Plain;
  if (ending)
    why = StandardChargeEnd::Forced;
  else if (cv)
    why = by_current ? StandardChargeEnd::EndCurrent : StandardChargeEnd::Time;
  update_calc(t, p);
  set_channel_charge(t, p, ChargeBy::MeasuredMa, 0);
  CycleRecord* cycle = A.cycle_current_ptr;
  if (cycle) {
    if (A.sum_dt != 0) cycle->chg_avg_voltage = static_cast<float>(A.sum_v_dt / A.sum_dt);
    cycle->chg_capacity = static_cast<float>(A.cap_state);
    cycle->chg_time = A.t_quick + A.t_standard;
    if (!ending) cycle->chg_complete = true;
  }
  t.writer.standard_charge_ended(A.channel, t.elapsed, why, A.cap_state);
  return true;
}

void float_charge(BatteryTest& t, int p) {
  Analyzer& a = t.unit_analyzer();
  ActiveChannel& A = t.position(p);
  if (!A.BP || A.BP->charge_type != CHARGE_VOLTAGE) return;
  if (A.state != STATE_STANDARD && A.state != STATE_TRICKLE) return;
  const BatteryProfile& bp = *A.BP;
  float v = A.voltage;
  if (A.float_dt != 0) {
    v = static_cast<float>(A.float_v_sum / A.float_dt);
    A.float_v_sum = 0;
    A.float_dt = 0;
  }
  // A failed reading says nothing about the pack.
  if (v == NO_READING) return;
  const bool standard = A.state == STATE_STANDARD;
  const float target = static_cast<float>(A.n_cells) * (standard ? bp.float_charge : bp.float_trick);
  const float v_dif = v - target;
  long step = std::min(static_cast<long>(std::fabs(v_dif) * 20), 5L);
  if (v_dif > 0) step = -step;
  // The upper limit in mA, a code (full on, high current) turned into its current.
  const long top = a.cal.current_ma(A.channel, standard ? bp.isource_quick : bp.isource_trick,
                                    A.combined != NEITHER ? 2.0f : 1.0f);
  const long next = std::clamp(static_cast<long>(A.i_charge_set) + step, 0L, std::max(top, 0L));
  if (next == A.i_charge_set) return;
  A.i_charge_set = static_cast<std::uint16_t>(next);
  set_channel_charge(t, p, ChargeBy::MeasuredMa, A.i_charge_set);
  t.refresh_static(p);
}

}  // namespace zel
