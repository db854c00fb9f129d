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

}  // namespace

// A unit that does not do what it is told has the position switched off
// as the end of the test does it: the phase ends with its forced record.
int channel_step(BatteryTest& t, int p, std::uint32_t dt, bool ending) {
  ActiveChannel& A = t.position(p);
  const BatteryProfile& bp = *A.BP;
  int result = 0;
  const bool read_in_discharge = A.state == STATE_DISCHARGE;
  dither_charge(t, A.channel, dt);
  if (A.combined != NEITHER) dither_charge(t, A.combined, dt);

  if (A.state == STATE_DISCHARGE) {
    if (A.t_discharge == 0) {
      t.writer.discharge_started(A.channel, t.elapsed);
      A.iload = bp.iload;
      set_channel_load(t, p, LoadBy::Current, A.iload);
      // What the chosen load steps really give.
      A.iload = static_cast<std::uint16_t>(channel_load(t, p, LoadQuery::IdealMa));
      A.charger_off_during_ad = false;
      reset_calc(t, p);
      A.write_period = bp.period_dis;
      t.refresh_static(p);
      result = 1;
    }
    // The load came on at this step: the seconds before it carried none.
    if (read_channel(t, p, result ? 0 : dt)) ending = true;
    const bool below_cutoff =
        A.voltage != NO_READING && static_cast<float>(A.n_cells) * A.cutoff > A.voltage;
    if (!ending && !below_cutoff)
      A.t_discharge += dt;
    else
      end_discharge(t, p, ending);
  }

  if (!read_in_discharge && read_channel(t, p, dt)) ending = true;

  if (A.state == STATE_RECOVERY) {
    if (A.t_recovery == 0) {
      t.refresh_static(p);
      reset_calc(t, p);
      result = 1;
    }
    if (!ending && A.t_recovery < bp.recover_sec) {
      A.t_recovery += dt;
    } else {
      A.write_period = bp.period_charge;
      if (ending || bp.charge_type == CHARGE_NONE)
        A.state = STATE_DONE;
      else
        A.state = STATE_QUICK;
    }
  }

  if (A.state == STATE_QUICK) {
    if (A.t_quick == 0) {
      quick_charge_entry(t, p);
      result = 1;
    }
    if (quick_charge_step(t, p, dt, ending)) A.state = STATE_STANDARD;
  }

  if (A.state == STATE_STANDARD) {
    if (A.t_standard == 0) {
      standard_charge_entry(t, p);
      result = 1;
    }
    if (standard_charge_step(t, p, dt, ending)) {
      if (ending)
        A.state = STATE_DONE;
      else if (!last_cycle(A))
        next_cycle(t, p);
      else
        A.state = STATE_TRICKLE;
    }
  }

  if (A.state == STATE_TRICKLE) {
    if (t.last_trickle + 1 == p) t.last_trickle = static_cast<std::int16_t>(p);
    if (t.last_trickle == t.chan_count - 1) {
      t.beep_for(200, 1);
      if (t.msg_priority == 0)
        t.show_message(std::string(t.just_charge ? "Charging" : "Battery test") + " finished.",
                       t.msg_priority, t.msg_timeout);
    }
    if (A.t_trickle == 0) {
      set_channel_charge(t, p, ChargeBy::MeasuredMa, sense_compensated(bp.isource_trick, sense_ma(A)));
      t.writer.trickle_charge_started(A.channel, t.elapsed);
      A.charger_off_during_ad = true;
      reset_calc(t, p);
      A.write_period = bp.period_charge;
      t.refresh_static(p);
      result = 1;
    }
    if (ending) {
      A.state = STATE_DONE;
      set_channel_charge(t, p, ChargeBy::MeasuredMa, 0);
      t.writer.trickle_charge_ended(A.channel, t.elapsed);
    }
    A.t_trickle += dt;
  }

  if (A.state == STATE_DONE) {
    if (A.t_done == 0) {
      reset_calc(t, p);
      t.refresh_static(p);
      result = 1;
    }
    A.t_done += dt;
  }
  return result;
}

}  // namespace zel
