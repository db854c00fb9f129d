// The cycle machine of a position: discharge to the cutoff, recovery,
// quick and standard charge, then the next cycle or trickle charge until
// the test ends. The states are handled in order within one step, so a
// state entered in a step runs its entry and its first step at once.
#include <cstdlib>

#include "battery_run/channel_engine.h"
#include "battery_run/charge_control.h"
#include "battery_run/charge_share.h"
#include "battery_run/safety_monitors.h"
#include "platform/exit.h"

namespace zel {

namespace {

float sense_ma(const ActiveChannel& a) { return a.bs ? a.bs->i_sense : 0.0f; }

void end_discharge(BatteryTest& t, int p, bool ending) {
  ActiveChannel& A = t.position(p);
  update_calc(t, p);
  set_channel_load(t, p, LoadBy::Current, 0);
  A.state = ending ? STATE_DONE : STATE_RECOVERY;
  if (CycleRecord* cycle = A.cycle_current_ptr) {
    if (A.sum_dt != 0) {
      cycle->dis_avg_voltage = static_cast<float>(A.sum_v_dt / A.sum_dt);
      cycle->dis_avg_current = static_cast<float>(A.sum_i_dt / A.sum_dt);
    }
    cycle->dis_time = A.t_discharge;
    cycle->dis_capacity = static_cast<float>(A.cap_state);
    cycle->dis_energy = static_cast<float>(A.energy);
    if (!ending) cycle->dis_complete = true;
  }
  t.writer.discharge_ended(A.channel, t.elapsed, ending, A.cap_state);
  t.beep_for(1000, 9);
  t.post_message(1, "Channel " + channel_name(A.channel) + " finished discharging.", 1, 60);
}

// The next cycle starts with a discharge; the phase times begin anew.
void next_cycle(BatteryTest& t, int p) {
  ActiveChannel& A = t.position(p);
  A.state = STATE_DISCHARGE;
  CycleRecord* next = A.cycle_current_ptr ? A.cycle_current_ptr->next.get() : nullptr;
  if (!next) internal_error("Active[ichan].cycle_current_ptr != NULL", "EXP_SUB", __LINE__);
  A.cycle_current_ptr = next;
  A.t_discharge = A.t_recovery = A.t_quick = A.t_standard = 0;
  t.beep_for(1000, 9);
  t.post_message(1, "Channel " + channel_name(A.channel) + " finished charging.", 1, 60);
}

bool last_cycle(const ActiveChannel& a) {
  return !a.cycle_current_ptr || a.cycle_current_ptr->number == static_cast<std::int16_t>(a.cycles);
}

// One state step of a position, handed from state to state. `ending`
// becomes true within the step when the unit stops doing what it is told.
struct Step {
  BatteryTest& t;
  int p;
  ActiveChannel& A;
  const BatteryProfile& bp;
  std::uint32_t dt;
  bool ending;
  int entered = 0;  // a state was entered (its start record, its accounting reset)
};

void discharge(Step& s) {
  ActiveChannel& A = s.A;
  if (A.t_discharge == 0) {
    s.t.writer.discharge_started(A.channel, s.t.elapsed);
    A.iload = s.bp.iload;
    set_channel_load(s.t, s.p, LoadBy::Current, A.iload);
    // What the chosen load steps really give.
    A.iload = static_cast<std::uint16_t>(channel_load(s.t, s.p, LoadQuery::IdealMa));
    A.charger_off_during_ad = false;
    reset_calc(s.t, s.p);
    A.write_period = s.bp.period_dis;
    s.t.refresh_static(s.p);
    s.entered = 1;
  }
  // The load came on at this step: the seconds before it carried none.
  if (read_channel(s.t, s.p, s.entered ? 0 : s.dt)) s.ending = true;
  const bool below_cutoff = A.voltage != NO_READING && static_cast<float>(A.n_cells) * A.cutoff > A.voltage;
  if (!s.ending && !below_cutoff)
    A.t_discharge += s.dt;
  else
    end_discharge(s.t, s.p, s.ending);
}

void recovery(Step& s) {
  ActiveChannel& A = s.A;
  if (A.t_recovery == 0) {
    s.t.refresh_static(s.p);
    reset_calc(s.t, s.p);
    s.entered = 1;
  }
  if (!s.ending && A.t_recovery < s.bp.recover_sec) {
    A.t_recovery += s.dt;
    return;
  }
  A.write_period = s.bp.period_charge;
  A.state = s.ending || s.bp.charge_type == CHARGE_NONE ? STATE_DONE : STATE_QUICK;
}

void quick_charge(Step& s) {
  if (s.A.t_quick == 0) {
    quick_charge_entry(s.t, s.p);
    s.entered = 1;
  }
  if (quick_charge_step(s.t, s.p, s.dt, s.ending)) s.A.state = STATE_STANDARD;
}

// Its end leads to the next cycle's discharge, or after the last cycle to
// the trickle charge.
void standard_charge(Step& s) {
  ActiveChannel& A = s.A;
  if (A.t_standard == 0) {
    standard_charge_entry(s.t, s.p);
    s.entered = 1;
  }
  if (!standard_charge_step(s.t, s.p, s.dt, s.ending)) return;
  if (s.ending)
    A.state = STATE_DONE;
  else if (!last_cycle(A))
    next_cycle(s.t, s.p);
  else
    A.state = STATE_TRICKLE;
}

// "finished." once every position trickles, in every step from then on.
void trickle_charge(Step& s) {
  BatteryTest& t = s.t;
  ActiveChannel& A = s.A;
  if (t.last_trickle + 1 == s.p) t.last_trickle = static_cast<std::int16_t>(s.p);
  if (t.last_trickle == t.chan_count - 1) {
    t.beep_for(200, 1);
    if (t.msg_priority == 0)
      t.show_message(std::string(t.just_charge ? "Charging" : "Battery test") + " finished.", t.msg_priority,
                     t.msg_timeout);
  }
  if (A.t_trickle == 0) {
    set_channel_charge(t, s.p, ChargeBy::MeasuredMa, sense_compensated(s.bp.isource_trick, sense_ma(A)));
    t.writer.trickle_charge_started(A.channel, t.elapsed);
    A.charger_off_during_ad = true;
    reset_calc(t, s.p);
    A.write_period = s.bp.period_charge;
    t.refresh_static(s.p);
    s.entered = 1;
  }
  if (s.ending) {
    A.state = STATE_DONE;
    set_channel_charge(t, s.p, ChargeBy::MeasuredMa, 0);
    t.writer.trickle_charge_ended(A.channel, t.elapsed);
  }
  A.t_trickle += s.dt;
}

void done(Step& s) {
  if (s.A.t_done == 0) {
    reset_calc(s.t, s.p);
    s.t.refresh_static(s.p);
    s.entered = 1;
  }
  s.A.t_done += s.dt;
}

}  // namespace

// A unit that does not do what it is told has the position switched off
// as the end of the test does it: the phase ends with its forced record.
int channel_step(BatteryTest& t, int p, std::uint32_t dt, bool ending) {
  ActiveChannel& A = t.position(p);
  Step s{t, p, A, *A.BP, dt, ending};
  // The discharge reads the channel once its load is on; the other states
  // read it first.
  const bool read_in_discharge = A.state == STATE_DISCHARGE;
  dither_charge(t, A.channel, dt);
  if (A.combined != NEITHER) dither_charge(t, A.combined, dt);
  if (A.state == STATE_DISCHARGE) discharge(s);
  if (!read_in_discharge && read_channel(t, p, dt)) s.ending = true;
  if (A.state == STATE_RECOVERY) recovery(s);
  if (A.state == STATE_QUICK) quick_charge(s);
  if (A.state == STATE_STANDARD) standard_charge(s);
  if (A.state == STATE_TRICKLE) trickle_charge(s);
  if (A.state == STATE_DONE) done(s);
  return s.entered;
}

}  // namespace zel
