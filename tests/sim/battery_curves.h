// Reading the course of a simulated run the way a charger or a datasheet
// does: the voltage at a moment, the peak, the slope, the warming.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "sim/battery/pack_run.h"

namespace zel::sim::test {

inline const RunRow& row_at(const RunResult& r, double seconds) {
  for (const RunRow& row : r.rows)
    if (row.seconds >= seconds) return row;
  return r.rows.back();
}

struct ChargeFacts {
  double peak_v = 0;  // per cell
  double peak_s = 0;
  double input_at_peak = 0;      // charge put in / rated capacity
  double drop_10min_v = 0;       // per cell, deepest fall below the peak within 10 minutes
  double warming_k_per_min = 0;  // over the 5 minutes after the peak
  double plateau_slope = 0;      // V/s per cell, the flattest part of the charge
  double max_slope = 0;          // V/s per cell, the steepest part after it
  double max_slope_s = 0;
};

// Slopes over a minute, as the charge termination's averaged readings see
// them.
inline ChargeFacts charge_facts(const RunResult& r, const RunPlan& plan) {
  ChargeFacts f;
  const auto& rows = r.rows;
  double cells = plan.pack.cells;
  size_t ip = 0;
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].volts > rows[ip].volts) ip = i;
  f.peak_v = rows[ip].volts / cells;
  f.peak_s = rows[ip].seconds;
  f.input_at_peak = plan.current_a * f.peak_s / 3600 / (plan.pack.rated_capacity_mah / 1000);
  for (size_t i = ip; i < rows.size() && rows[i].seconds <= f.peak_s + 600; ++i)
    f.drop_10min_v = std::max(f.drop_10min_v, f.peak_v - rows[i].volts / cells);
  f.warming_k_per_min = (row_at(r, f.peak_s + 300).celsius - rows[ip].celsius) / 5;

  auto w = static_cast<size_t>(std::max(1.0, std::round(30 / plan.step_s)));
  auto slope = [&](size_t i) {
    return (rows[i + w].volts - rows[i - w].volts) / cells /
           (rows[i + w].seconds - rows[i - w].seconds);
  };
  size_t imin = 0;
  f.plateau_slope = 1e9;
  for (size_t i = w; i + w < rows.size(); ++i) {
    if (rows[i].seconds < 0.2 * f.peak_s || rows[i].seconds > 0.9 * f.peak_s) continue;
    if (slope(i) < f.plateau_slope) {
      f.plateau_slope = slope(i);
      imin = i;
    }
  }
  f.max_slope = -1e9;
  for (size_t i = std::max(imin, w); i + w < rows.size(); ++i)
    if (slope(i) > f.max_slope) {
      f.max_slope = slope(i);
      f.max_slope_s = rows[i].seconds;
    }
  return f;
}

inline RunPlan pack_run(RunMode mode, Chemistry chem, int cells, double mah) {
  RunPlan s;
  s.mode = mode;
  s.pack.chemistry = chem;
  s.pack.cells = cells;
  s.pack.rated_capacity_mah = mah;
  s.pack.initial_soc = mode == RunMode::discharge ? 1.0 : 0.0;
  return s;
}

inline RunPlan discharge_run(Chemistry chem, int cells, double mah, double ma, double cutoff) {
  RunPlan s = pack_run(RunMode::discharge, chem, cells, mah);
  s.current_a = ma / 1000;
  s.cutoff_v_per_cell = cutoff;
  return s;
}

inline RunPlan charge_run(Chemistry chem, int cells, double mah, double ma, double hours) {
  RunPlan s = pack_run(RunMode::charge, chem, cells, mah);
  s.current_a = ma / 1000;
  s.hours = hours;
  return s;
}

}  // namespace zel::sim::test
