#include "sim/battery/pack_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/exit.h"

namespace zel::sim {

namespace {

constexpr double MAX_ROWS = 5e6;

bool finite(double x) { return std::isfinite(x); }

// The longest a discharge may run when no time is given: three times what
// the rated capacity lasts at this current, and an hour more.
double default_discharge_hours(const RunPlan& plan) {
  double h = 3 * plan.pack.rated_capacity_mah / 1000.0 / plan.current_a + 1;
  return std::min(h, 1000.0);
}

}  // namespace

std::string check_run(const RunPlan& plan) {
  std::string pack = check_pack(plan.pack);
  if (!pack.empty()) return pack;
  if (!finite(plan.step_s) || plan.step_s < 0.01 || plan.step_s > 3600)
    return "step must be 0.01 to 3600 seconds";
  // A discharge without a time has 0 (long enough); a time given is one rule.
  const bool no_time = plan.mode == RunMode::discharge && plan.hours == 0;
  if (!finite(plan.hours) || (plan.hours <= 0 && !no_time) || plan.hours > 1000)
    return HOURS_RANGE;
  if (plan.mode == RunMode::constant_voltage) {
    if (!finite(plan.volts_per_cell) || plan.volts_per_cell <= 0 || plan.volts_per_cell > 5)
      return "volts per cell must be above 0 and at most 5";
    if (!finite(plan.limit_a) || plan.limit_a <= 0 || plan.limit_a > 1000)
      return "current limit must be above 0 and at most 1000000 mA";
  } else {
    if (!finite(plan.current_a) || plan.current_a <= 0 || plan.current_a > 1000)
      return "current must be above 0 and at most 1000000 mA";
  }
  if (plan.mode == RunMode::discharge &&
      (!finite(plan.cutoff_v_per_cell) || plan.cutoff_v_per_cell < 0 || plan.cutoff_v_per_cell > 5))
    return "cutoff must be 0 to 5 volts per cell";
  double hours = plan.mode == RunMode::discharge && plan.hours <= 0 ? default_discharge_hours(plan)
                                                                    : plan.hours;
  if (hours * 3600 / plan.step_s > MAX_ROWS) return "too many rows: use a longer step";
  return {};
}

RunResult run_pack(const RunPlan& plan) {
  ZEL_ASSERT(check_run(plan).empty(), "SIM");
  BatteryPack pack(plan.pack);
  RunResult result;
  double hours = plan.hours;
  if (plan.mode == RunMode::discharge && hours <= 0) hours = default_discharge_hours(plan);
  auto steps = static_cast<long>(std::ceil(hours * 3600 / plan.step_s - 1e-9));
  result.rows.reserve(static_cast<size_t>(steps) + 1);

  double cells = plan.pack.cells;
  double cutoff = plan.cutoff_v_per_cell * cells;
  double cv_volts = plan.volts_per_cell * cells;
  double current = 0;
  switch (plan.mode) {
    case RunMode::discharge:
      current = -plan.current_a;
      break;
    case RunMode::charge:
      current = plan.current_a;
      break;
    case RunMode::constant_voltage:
      current = pack.current_for_voltage(cv_volts, plan.limit_a);
      break;
  }
  auto push = [&](double t) {
    result.rows.push_back(
        {t, pack.terminal_voltage(current), current * 1000, pack.soc(), pack.temperature_c()});
  };
  push(0);
  if (plan.mode == RunMode::discharge && result.rows.back().volts <= cutoff) {
    result.reached_cutoff = true;
    return result;
  }

  double moved = 0;  // Ah
  for (long n = 1; n <= steps; ++n) {
    double t = static_cast<double>(n) * plan.step_s;
    if (plan.mode == RunMode::constant_voltage) {
      moved += pack.advance_at_voltage(plan.step_s, cv_volts, plan.limit_a) * plan.step_s / 3600;
      current = pack.current_for_voltage(cv_volts, plan.limit_a);
    } else if (plan.mode == RunMode::charge) {
      pack.advance(plan.step_s, current);
      moved += current * plan.step_s / 3600;
    } else {
      BatteryPack before = pack;
      pack.advance(plan.step_s, current);
      if (pack.terminal_voltage(current) <= cutoff) {
        // The last row is where the voltage reaches the cutoff, found by
        // halving the step: the capacity does not depend on the step.
        double lo = 0, hi = plan.step_s;
        for (int k = 0; k < 40 && hi - lo > 1e-3; ++k) {
          double mid = (lo + hi) / 2;
          BatteryPack trial = before;
          trial.advance(mid, current);
          (trial.terminal_voltage(current) > cutoff ? lo : hi) = mid;
        }
        pack = before;
        pack.advance(hi, current);
        result.reached_cutoff = true;
        result.cutoff_seconds = t - plan.step_s + hi;
        result.ah = plan.current_a * result.cutoff_seconds / 3600;
        push(result.cutoff_seconds);
        return result;
      }
      moved += plan.current_a * plan.step_s / 3600;
    }
    push(t);
  }
  result.ah = moved;
  return result;
}

std::string check_age(int cycles, double depth) {
  if (cycles < 1 || cycles > MAX_AGE_CYCLES) return "cycles must be 1 to 100000";
  if (!finite(depth) || depth <= 0 || depth > 1) return "depth must be above 0 and at most 1";
  return {};
}

namespace {

bool lead(const BatteryPack& pack) { return pack.setup().chemistry == Chemistry::lead_acid; }

double cutoff_volts(const BatteryPack& pack) {
  return chemistry_params(pack.setup().chemistry).default_cutoff_v * pack.cells();
}

// Discharges at `amps` until `ah` are out or the cutoff is reached; the Ah
// it gave.
double discharge_for(BatteryPack& pack, double amps, double ah) {
  const double cutoff = cutoff_volts(pack);
  double out = 0;
  for (int minute = 0; minute < 100 * 60 && out < ah; ++minute) {
    const double step = std::min(60.0, (ah - out) / amps * 3600);
    pack.advance(step, -amps);
    out += amps * step / 3600;
    if (pack.terminal_voltage(-amps) <= cutoff) break;
  }
  return out;
}

void charge_as_a_charger(BatteryPack& pack, double taken_ah) {
  const double c = pack.setup().rated_capacity_mah / 1000;
  if (lead(pack)) {
    const double volts = 2.40 * pack.cells();
    for (int minute = 0; minute < 16 * 60; ++minute) {
      pack.advance_at_voltage(60, volts, 0.25 * c);
      if (pack.current_for_voltage(volts, 0.25 * c) < 0.02 * c) break;
    }
    return;
  }
  const double amps = 0.5 * c, most = 1.3 * taken_ah + 0.02 * c;
  double peak = 0, in = 0;
  while (in < most) {
    pack.advance(60, amps);
    in += amps / 60;
    const double v = pack.terminal_voltage(amps);
    peak = std::max(peak, v);
    if (peak - v >= 0.004 * pack.cells()) break;
  }
}

}  // namespace

void cycle_pack(BatteryPack& pack, double depth) {
  pack.set_coarse(5);
  const double c = pack.setup().rated_capacity_mah / 1000;
  const double amps = (lead(pack) ? 0.2 : 0.5) * c;
  const double capacity = depth >= 1 ? 1e9 : depth * c * pack.capacity_left();
  const double taken = discharge_for(pack, amps, capacity);
  pack.advance(3600, 0);
  charge_as_a_charger(pack, taken);
  pack.advance(3600, 0);
  pack.set_coarse(1);
}

AgeRow measure_pack(const BatteryPack& pack, int cycle) {
  BatteryPack p = pack;
  const double c = pack.setup().rated_capacity_mah / 1000;
  p.set_ambient(20);
  // Full: the maker's standard charge, then an hour to cool.
  if (lead(p)) {
    for (int minute = 0; minute < 16 * 60; ++minute) p.advance_at_voltage(60, 2.40 * p.cells(), 0.25 * c);
  } else {
    p.advance(16 * 3600, 0.1 * c);
  }
  p.advance(3600, 0);
  const double amps = (lead(p) ? 0.05 : 0.2) * c;
  AgeRow row{cycle, pack.cycles(), 1000 * discharge_for(p, amps, 1e9), pack.resistance_at_half_charge()};
  return row;
}

std::string csv_row(const AgeRow& row) {
  char buf[120];
  std::snprintf(buf, sizeof buf, "%d,%.2f,%.1f,%.4f", row.cycle, row.full_cycles, row.mah, row.ohms);
  return buf;
}

std::string csv_row(const RunRow& row) {
  char seconds[40];
  std::snprintf(seconds, sizeof seconds, "%.3f", row.seconds);
  // Whole seconds print without decimals, others without trailing zeros.
  std::string s = seconds;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  char rest[120];
  std::snprintf(rest, sizeof rest, ",%.4f,%.1f,%.4f,%.2f", row.volts, row.ma, row.soc, row.celsius);
  return s + rest;
}

}  // namespace zel::sim
