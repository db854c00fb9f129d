// The figures of the packs' reference table, measured on the simulated
// packs the way a datasheet or a charger measures them. Each function runs
// the pack through one procedure and returns the figure.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "sim/battery/battery_pack.h"

namespace zel::sim::test {

inline PackSpec spec(Chemistry chem, double mah, int cells = 1, double soc = 1.0,
                     double celsius = 20.0) {
  PackSpec s;
  s.chemistry = chem;
  s.cells = cells;
  s.rated_capacity_mah = mah;
  s.initial_soc = soc;
  s.initial_temp_c = s.ambient_c = celsius;
  return s;
}

// mAh a constant-current discharge gives down to cutoff volts per cell.
inline double capacity_mah(BatteryPack& pack, double ma, double cutoff_vpc, double step_s = 10,
                           double* mid_vpc = nullptr) {
  const double amps = -ma / 1000, cutoff = cutoff_vpc * pack.cells();
  std::vector<double> volts;
  double t = 0;
  while (t < 400 * 3600.0) {
    BatteryPack before = pack;
    pack.advance(step_s, amps);
    if (pack.terminal_voltage(amps) <= cutoff) {
      // The crossing within the step, to a tenth of a second.
      double lo = 0, hi = step_s;
      while (hi - lo > 0.1) {
        double mid = (lo + hi) / 2;
        BatteryPack trial = before;
        trial.advance(mid, amps);
        (trial.terminal_voltage(amps) > cutoff ? lo : hi) = mid;
      }
      pack = before;
      pack.advance(hi, amps);
      t += hi;
      break;
    }
    t += step_s;
    volts.push_back(pack.terminal_voltage(amps));
  }
  if (mid_vpc && !volts.empty()) *mid_vpc = volts[volts.size() / 2] / pack.cells();
  return ma * t / 3600;
}

inline double capacity_mah(const PackSpec& s, double ma, double cutoff_vpc, double step_s = 10,
                           double* mid_vpc = nullptr) {
  BatteryPack pack(s);
  return capacity_mah(pack, ma, cutoff_vpc, step_s, mid_vpc);
}

// A charge at a constant current, sampled every few seconds.
struct FastCharge {
  double peak_vpc = 0;
  double input_at_peak = 0;   // charge put in at the peak / rated
  double drop_vpc = 0;        // the deepest fall below the peak within 10 minutes of it
  double stop_s = -1;         // where the fall first reaches the stop's delta
  double warming_at_stop = 0; // K per minute over the minute before the stop
  double celsius_at_stop = 0;
  // The fall below the peak where the warming first reaches 1 K per minute
  // (a charger's temperature-rise stop), -1 if it does before the peak.
  double drop_at_warm_stop_vpc = -1;
};

inline FastCharge fast_charge(const PackSpec& s, double ma, double stop_delta_vpc) {
  BatteryPack pack(s);
  const double amps = ma / 1000, step = 5, n = s.cells;
  struct Row {
    double t, v, c;
  };
  std::vector<Row> rows;
  for (double t = 0; t <= 3 * 3600 * s.rated_capacity_mah / ma; t += step) {
    rows.push_back({t, pack.terminal_voltage(amps) / n, pack.temperature_c()});
    pack.advance(step, amps);
  }
  FastCharge f;
  std::size_t ip = 0;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].v > rows[ip].v) ip = i;
  f.peak_vpc = rows[ip].v;
  f.input_at_peak = ma * rows[ip].t / 3600 / s.rated_capacity_mah;
  double highest = 0;
  bool warm = false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    highest = std::max(highest, rows[i].v);
    if (!warm && i >= 12 && (rows[i].c - rows[i - 12].c) / ((rows[i].t - rows[i - 12].t) / 60) >= 1) {
      warm = true;
      if (i >= ip) f.drop_at_warm_stop_vpc = highest - rows[i].v;
    }
    if (i >= ip && rows[i].t <= rows[ip].t + 600) f.drop_vpc = std::max(f.drop_vpc, f.peak_vpc - rows[i].v);
    if (f.stop_s < 0 && highest - rows[i].v >= stop_delta_vpc) {
      f.stop_s = rows[i].t;
      std::size_t back = i >= 12 ? i - 12 : 0;
      f.warming_at_stop = (rows[i].c - rows[back].c) / ((rows[i].t - rows[back].t) / 60);
      f.celsius_at_stop = rows[i].c;
    }
  }
  return f;
}

// The largest fall below the running peak of minute means of what a meter
// reads over a slow charge at `amps` on average: continuous, or pulsed as
// the unit's shared source gives a small current (full on in 10 of every
// 64 ticks of 110 ms, in two bursts of 5), read with the charger off.
inline double slow_charge_fall_vpc(const PackSpec& s, double amps, double hours, bool pulsed,
                                   double* end_vpc = nullptr) {
  BatteryPack pack(s);
  constexpr double TICK = 0.10985;
  // One pattern: on 5 ticks, off 5, on 5, off 49 (read about every second).
  struct Piece {
    double seconds;
    bool on;
  };
  const Piece pattern[] = {{5 * TICK, true},  {5 * TICK, false}, {5 * TICK, true},
                           {49 * TICK / 5, false}, {49 * TICK / 5, false}, {49 * TICK / 5, false},
                           {49 * TICK / 5, false}, {49 * TICK / 5, false}};
  const double period = 64 * TICK;
  double highest = 0, fall = 0, sum = 0, last = 0, weight = 0, t = 0, minute_end = 60;
  while (t < hours * 3600) {
    if (pulsed) {
      for (const Piece& p : pattern) {
        pack.advance(p.seconds, p.on ? amps * 64 / 10 : 0.0);
        sum += pack.voltage_seen(0) * p.seconds;
        weight += p.seconds;
      }
      t += period;
    } else {
      pack.advance(60, amps);
      sum += pack.terminal_voltage(amps) * 60;
      weight += 60;
      t += 60;
    }
    if (t >= minute_end) {
      minute_end += 60;
      last = sum / weight / s.cells;
      highest = std::max(highest, last);
      fall = std::max(fall, highest - last);
      sum = weight = 0;
    }
  }
  if (end_vpc) *end_vpc = last;
  return fall;
}

// The charge put in at a constant current until the pack holds 99 % of
// what a charge of `full_hours` leaves in it, as a fraction of rated.
inline double charge_to_fill(const PackSpec& s, double ma, double full_hours) {
  BatteryPack pack(s);
  std::vector<double> soc;
  for (double t = 0; t < full_hours * 3600; t += 60) {
    pack.advance(60, ma / 1000);
    soc.push_back(pack.soc());
  }
  std::size_t k = 0;
  while (k < soc.size() && soc[k] < 0.99 * soc.back()) ++k;
  return ma * (k + 1) / 60.0 / s.rated_capacity_mah;
}

// The fraction of its charge a full pack loses at rest in `days`.
inline double self_discharge(const PackSpec& s, double days) {
  BatteryPack pack(s);
  const double before = pack.soc();
  for (int d = 0; d < static_cast<int>(days); ++d) pack.advance(86400, 0);
  return 1 - pack.soc() / before;
}

// A constant-voltage charge at `vpc` with a current limit for `hours`:
// the state of charge at the end and the current then (A).
struct VoltageCharge {
  double soc = 0;
  double end_amps = 0;
  double input_ah = 0;
  double hours_to_99 = -1;  // till the pack is 99 % full
};

inline VoltageCharge voltage_charge(BatteryPack& pack, double vpc, double limit_a, double hours) {
  VoltageCharge r;
  const double volts = vpc * pack.cells();
  for (double t = 0; t < hours * 3600; t += 60) {
    r.input_ah += pack.advance_at_voltage(60, volts, limit_a) / 60;
    if (r.hours_to_99 < 0 && pack.soc() >= 0.99) r.hours_to_99 = (t + 60) / 3600;
  }
  r.soc = pack.soc();
  r.end_amps = pack.current_for_voltage(volts, limit_a);
  return r;
}

}  // namespace zel::sim::test
