// The simulated cells against the typical published curves: capacity and
// voltage at several discharge rates, the end of a fast charge, a slow
// charge, and a lead-acid constant-voltage charge.
#include <gtest/gtest.h>

#include "battery_curves.h"
#include "sim/battery/battery_pack.h"

namespace zel::sim {
namespace {

using test::charge_facts;
using test::charge_run;
using test::discharge_run;
using test::row_at;

struct DischargeCase {
  const char* name;
  Chemistry chem;
  int cells;
  double mah, ma, cutoff;
  double min_mah, max_mah;
  double half_lo, half_hi;  // volts per cell at half depth
};

TEST(BatteryValidationTest, DischargeCapacityAndVoltage) {
  const DischargeCase cases[] = {
      {"NiMH 0.2 C", Chemistry::nimh, 1, 2000, 400, 1.0, 1900, 2100, 1.20, 1.28},
      {"NiMH 1 C", Chemistry::nimh, 1, 2000, 2000, 1.0, 1800, 2000, 1.15, 1.23},
      {"NiCd 0.2 C", Chemistry::nicd, 1, 1000, 200, 1.0, 950, 1050, 1.20, 1.27},
      {"lead acid C/20", Chemistry::lead_acid, 6, 7000, 350, 1.75, 6600, 7400, 1.95, 2.10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunPlan plan = discharge_run(c.chem, c.cells, c.mah, c.ma, c.cutoff);
    plan.step_s = 5;
    RunResult r = run_pack(plan);
    ASSERT_TRUE(r.reached_cutoff);
    EXPECT_GE(r.ah * 1000, c.min_mah);
    EXPECT_LE(r.ah * 1000, c.max_mah);
    double half = row_at(r, r.cutoff_seconds / 2).volts / c.cells;
    EXPECT_GE(half, c.half_lo);
    EXPECT_LE(half, c.half_hi);
  }
}

TEST(BatteryValidationTest, LeadAcidRateCapacityAndFullVoltage) {
  RunPlan c20 = discharge_run(Chemistry::lead_acid, 6, 7000, 350, 1.75);
  RunPlan c5 = discharge_run(Chemistry::lead_acid, 6, 7000, 1400, 1.70);
  c20.step_s = c5.step_s = 5;
  RunResult slow = run_pack(c20);
  RunResult fast = run_pack(c5);
  ASSERT_TRUE(slow.reached_cutoff && fast.reached_cutoff);
  EXPECT_GE(fast.ah / slow.ah, 0.80);
  EXPECT_LE(fast.ah / slow.ah, 0.90);

  PackSpec full;
  full.chemistry = Chemistry::lead_acid;
  full.cells = 6;
  full.rated_capacity_mah = 7000;
  double ocv = BatteryPack(full).open_circuit_voltage();
  EXPECT_GE(ocv, 12.6);
  EXPECT_LE(ocv, 12.9);
}

TEST(BatteryValidationTest, NickelMoreRateTolerantThanLead) {
  // Lead acid loses far more to a 1 C load than nickel does.
  auto fraction = [](Chemistry chem, double mah, double cutoff) {
    RunPlan slow = discharge_run(chem, 1, mah, mah / 20, cutoff);
    slow.step_s = 10;
    return run_pack(discharge_run(chem, 1, mah, mah, cutoff)).ah / run_pack(slow).ah;
  };
  double nimh = fraction(Chemistry::nimh, 2000, 1.0);
  double lead = fraction(Chemistry::lead_acid, 7000, 1.6);
  EXPECT_GT(nimh, 0.9);
  EXPECT_LT(lead, 0.7);
  EXPECT_GT(lead, 0.4);
}

struct FastChargeCase {
  const char* name;
  Chemistry chem;
  double mah;
  double peak_lo, peak_hi;    // volts per cell
  double input_lo, input_hi;  // charge put in at the peak / rated
  double min_drop;            // volts per cell within 10 minutes
  double min_warming;         // K per minute after the peak
};

TEST(BatteryValidationTest, FastChargePeaksAfterTheInflectionAndFalls) {
  const FastChargeCase cases[] = {
      {"NiMH 1 C", Chemistry::nimh, 2000, 1.45, 1.55, 1.00, 1.15, 0.005, 0.7},
      {"NiCd 1 C", Chemistry::nicd, 1000, 1.48, 1.60, 1.00, 1.20, 0.015, 0.7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunPlan plan = charge_run(c.chem, 1, c.mah, c.mah, 1.4);
    auto f = charge_facts(run_pack(plan), plan);
    EXPECT_GE(f.peak_v, c.peak_lo);
    EXPECT_LE(f.peak_v, c.peak_hi);
    EXPECT_GE(f.input_at_peak, c.input_lo);
    EXPECT_LE(f.input_at_peak, c.input_hi);
    EXPECT_GE(f.drop_10min_v, c.min_drop);
    EXPECT_GE(f.warming_k_per_min, c.min_warming);
    // The inflection: the steepest rise comes after the flat middle and
    // before the peak, and is clearly steeper than the middle.
    EXPECT_LT(f.max_slope_s, f.peak_s);
    EXPECT_GT(f.max_slope, 2 * f.plateau_slope);
    EXPECT_GT(f.plateau_slope, 0);
  }
}

TEST(BatteryValidationTest, NickelCadmiumFallsMoreThanNickelMetalHydride) {
  RunPlan nicd = charge_run(Chemistry::nicd, 1, 1000, 1000, 1.4);
  RunPlan nimh = charge_run(Chemistry::nimh, 1, 2000, 2000, 1.4);
  EXPECT_GT(charge_facts(run_pack(nicd), nicd).drop_10min_v,
            1.5 * charge_facts(run_pack(nimh), nimh).drop_10min_v);
}

TEST(BatteryValidationTest, StandardRateChargeHasNoMarkedPeak) {
  RunPlan plan = charge_run(Chemistry::nimh, 1, 2000, 200, 16);
  plan.step_s = 10;
  RunResult r = run_pack(plan);
  double highest = 0, deepest = 0;
  for (const RunRow& row : r.rows) {
    highest = std::max(highest, row.volts);
    deepest = std::max(deepest, highest - row.volts);
  }
  EXPECT_LT(deepest, 0.020);
  EXPECT_LT(r.rows.back().celsius - 20, 10);
  EXPECT_GT(r.rows.back().soc, 0.98);
}

TEST(BatteryValidationTest, LeadAcidConstantVoltageCurrentTapers) {
  RunPlan plan = test::pack_run(RunMode::constant_voltage, Chemistry::lead_acid, 6, 7000);
  plan.pack.initial_soc = 0.2;
  plan.volts_per_cell = 2.4;
  plan.limit_a = 2.8;
  plan.hours = 12;
  plan.step_s = 60;
  RunResult r = run_pack(plan);
  EXPECT_DOUBLE_EQ(r.rows.front().ma, 2800);  // starts at the limit
  EXPECT_LT(r.rows.back().ma, 140);           // C/50 within 12 h
  EXPECT_GT(r.rows.back().soc, 0.97);
  // Once the voltage is reached the current only falls.
  for (size_t i = 1; i < r.rows.size(); ++i) EXPECT_LE(r.rows[i].ma, r.rows[i - 1].ma + 0.5) << i;
  for (const RunRow& row : r.rows) EXPECT_LE(row.volts, 14.4 + 1e-6);
}

}  // namespace
}  // namespace zel::sim
