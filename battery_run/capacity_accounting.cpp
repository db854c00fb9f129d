// A position's accounting: the battery's net current and power from what
// the unit is set to, and capacity, energy, mean voltage and time summed
// over the phase.
#include <algorithm>
#include <cmath>

#include "battery_run/channel_engine.h"
#include "battery_run/charge_share.h"

namespace zel {

namespace {

bool charging(std::int16_t state) {
  return state == STATE_QUICK || state == STATE_STANDARD || state == STATE_TRICKLE;
}

float received(BatteryTest& t, int ch) {
  const Analyzer& a = t.unit_analyzer();
  const ChargeDither& d = t.charge_dither[static_cast<std::size_t>(ch)];
  const bool dithering = d.ticks > 0 && d.code == a.charge_code[static_cast<std::size_t>(ch)];
  return received_charge_ma(a, ch, dithering ? d.ticks : 0);
}

}  // namespace

void compute_battery_state(BatteryTest& t, int p, BatteryState& bs) {
  Analyzer& a = t.unit_analyzer();
  const ActiveChannel& A = t.position(p);
  const int c = A.channel, m = A.combined;
  bs = BatteryState{};
  bs.voltage = A.voltage == NO_READING ? 0.0f : A.voltage;
  bs.i_sense = -a.circuit_drain_ma(c, bs.voltage);
  if (m != NEITHER) bs.i_sense -= a.circuit_drain_ma(m, bs.voltage);
  if (A.state == STATE_DISCHARGE) {
    bs.i_load = -channel_load(t, p, LoadQuery::MeasuredMa);
    if (A.BP && A.BP->rload != 0) bs.i_rload = bs.voltage * -1000.0f / A.BP->rload;
  }
  if (charging(A.state)) {
    // What the pack receives: the charger's share of the pulse pattern, not
    // the nominal fraction of the source.
    bs.i_charge = received(t, c);
    if (m != NEITHER) bs.i_charge += received(t, m);
  }
  bs.current = bs.i_load + bs.i_rload + bs.i_charge + bs.i_sense;
  bs.power = bs.voltage * std::fabs(bs.current / 1000.0f);
}

void update_calc(BatteryTest& t, int p, bool reset) {
  Analyzer& a = t.unit_analyzer();
  ActiveChannel& A = t.position(p);
  A.battery_temp = a.read_temperature(A.channel | ACHAN_SENSOR, TempKind::Degrees);
  if (A.combined != NEITHER)
    A.battery_temp = std::max(A.battery_temp,
                              a.read_temperature(A.combined | ACHAN_SENSOR, TempKind::Degrees));
  if (reset) {
    A.last_calc = t.elapsed;
    A.sum_v_dt = A.sum_i_dt = A.cap_state = A.energy = 0;
    A.sum_dt = 0;
    A.raw_v_sum = 0;
    A.raw_dt = 0;
    A.rec_v_sum = 0;
    A.rec_dt = 0;
    A.float_v_sum = 0;
    A.float_dt = 0;
    return;
  }
  // The seconds the good readings since the last accounting stand for: a
  // current counts only while the readings say it flows, not through a
  // failed reading, a unit without power or one that does something else.
  const std::uint32_t dt = A.raw_dt;
  A.last_calc = t.elapsed;
  if (A.raw_dt != 0) {
    A.voltage = static_cast<float>(A.raw_v_sum / A.raw_dt);
    A.raw_v_sum = 0;
    A.raw_dt = 0;
  }
  if (!A.bs) A.bs = std::make_unique<BatteryState>();
  compute_battery_state(t, p, *A.bs);
  if (dt == 0 || A.voltage == NO_READING) return;
  const BatteryState& bs = *A.bs;
  A.cap_state += std::fabs(bs.current) * dt / 3600.0;
  A.energy += static_cast<double>(dt) * bs.power;
  const double f = static_cast<double>(dt) * A.voltage;
  A.sum_v_dt += f;
  A.rec_v_sum += f;
  A.float_v_sum += f;
  A.sum_i_dt += static_cast<double>(dt) * bs.current;
  A.sum_dt += dt;
  A.rec_dt += dt;
  A.float_dt += dt;
}

}  // namespace zel
