// The simulated cells against the reference table of published figures
// (capacity against rate and temperature, the end of fast and slow
// charges, charge efficiency, self-discharge, lead acid's charging, cycle
// life and memory), each row measured the way a datasheet measures it, and
// against the typical curves: the inflection before the peak, a lead-acid
// constant-voltage charge. Every row prints what it measured.
#include <gtest/gtest.h>

#include <cstdio>

#include "battery_curves.h"
#include "battery_references.h"
#include "sim/battery/battery_pack.h"

namespace zel::sim {
namespace {

using test::capacity_mah;
using test::spec;

// One row of the table: what was measured against its range.
void figure(const char* row, double measured, double lo, double hi) {
  std::printf("[ figure   ] %-60s %10.4f  (%g to %g)\n", row, measured, lo, hi);
  EXPECT_GE(measured, lo) << row;
  EXPECT_LE(measured, hi) << row;
}

struct CapacityRow {
  const char* row;
  PackSpec pack;
  double ma, cutoff, step;
  double of_mah;  // 100 % (the rated figure or another row's), 0: the row before
  double lo, hi;  // per cent
};

TEST(BatteryValidationTest, CapacityAgainstRateAndTemperature) {
  const PackSpec nimh = spec(Chemistry::nimh, 2000), nicd = spec(Chemistry::nicd, 1000);
  const PackSpec lead = spec(Chemistry::lead_acid, 7000, 6);
  const double nimh_20 = capacity_mah(nimh, 400, 1.0), nicd_20 = capacity_mah(nicd, 200, 1.0);
  const double lead_20 = capacity_mah(lead, 350, 1.75, 60);
  const double lead_25 = capacity_mah(spec(Chemistry::lead_acid, 7000, 6, 1, 25), 350, 1.75, 60);
  const double lead_25_10h = capacity_mah(spec(Chemistry::lead_acid, 7000, 6, 1, 25), 665, 1.75, 60);
  const CapacityRow rows[] = {
      {"NiMH at 0.2 C to 1.0 V, % of rated", nimh, 400, 1.0, 10, 2000, 100, 110},
      {"NiMH at 1 C, % of rated", nimh, 2000, 1.0, 5, 2000, 90, 95},
      {"NiMH at 0 C (0.2 C), % of 20 C", spec(Chemistry::nimh, 2000, 1, 1, 0), 400, 1.0, 10, nimh_20, 85, 95},
      {"NiMH at -10 C (0.2 C), % of 20 C: less than at 0 C", spec(Chemistry::nimh, 2000, 1, 1, -10), 400, 1.0, 10, nimh_20, 60, 85},
      {"NiMH LSD at 0.2 C, % of rated", spec(Chemistry::nimh_lsd, 1900), 380, 1.0, 10, 1900, 100, 110},
      {"NiCd at 1 C, % of rated: close to rated", nicd, 1000, 1.0, 5, 1000, 95, 105},
      {"NiCd at 0 C (0.2 C), % of 20 C", spec(Chemistry::nicd, 1000, 1, 1, 0), 200, 1.0, 10, nicd_20, 85, 95},
      {"lead acid C/20 to 1.75 V, % of rated", lead, 350, 1.75, 60, 7000, 97, 105},
      {"lead acid C/10 (10 h rate), % of C/20", lead, 665, 1.75, 60, lead_20, 91, 99},
      {"lead acid C/5 (5 h rate) to 1.70 V, % of C/20", lead, 1190, 1.70, 30, lead_20, 81, 89},
      {"lead acid 1 h rate to 1.60 V, % of C/20", lead, 4200, 1.60, 10, lead_20, 56, 64},
      {"lead acid at 0 C, C/20, % of 25 C", spec(Chemistry::lead_acid, 7000, 6, 1, 0), 350, 1.75, 60, lead_25, 80, 88},
      {"lead acid at 0 C, C/10, % of 25 C", spec(Chemistry::lead_acid, 7000, 6, 1, 0), 665, 1.75, 60, lead_25_10h, 80, 88},
  };
  double zero_c = 0;
  for (const auto& r : rows) {
    double mah = capacity_mah(r.pack, r.ma, r.cutoff, r.step);
    figure(r.row, 100 * mah / r.of_mah, r.lo, r.hi);
    if (r.pack.chemistry == Chemistry::nimh && r.pack.ambient_c == 0) zero_c = mah;
    if (r.pack.chemistry == Chemistry::nimh && r.pack.ambient_c == -10) {
      EXPECT_LT(mah, zero_c);
    }
  }
}

TEST(BatteryValidationTest, MidPointVoltage) {
  for (double ma : {400.0, 2000.0}) {
    double mid = 0;
    capacity_mah(spec(Chemistry::nimh, 2000), ma, 1.0, 10, &mid);
    figure(ma < 1000 ? "NiMH mid-point voltage at 0.2 C: about 1.2 V" : "NiMH mid-point voltage at 1 C: about 1.2 V",
           mid, 1.15, 1.25);
  }
}

struct FastRow {
  const char* row;
  Chemistry chem;
  double mah, c;
  double stop_vpc;  // the charger's delta
  double warm_lo, warm_hi;
  double drop_lo, drop_hi;  // mV per cell
};

// The end of a fast charge as a charger sees it: the warming when the
// voltage has fallen by the delta a -dV charger uses, and the fall there is
// when the warming reaches a dT/dt charger's 1 K/min.
TEST(BatteryValidationTest, EndOfAFastCharge) {
  const FastRow rows[] = {
      {"NiMH 0.5 C", Chemistry::nimh, 2000, 0.5, 0.005, 0.7, 0.9, 5, 10},
      {"NiMH 1 C", Chemistry::nimh, 2000, 1.0, 0.005, 0.9, 1.0, 5, 10},
      {"NiCd 1 C", Chemistry::nicd, 1000, 1.0, 0.012, 0.8, 1.2, 10, 20},
  };
  for (const auto& r : rows) {
    auto f = test::fast_charge(spec(r.chem, r.mah, 1, 0), r.mah * r.c, r.stop_vpc);
    char what[120];
    std::snprintf(what, sizeof what, "%s: warming at the %.0f mV stop, K/min", r.row, r.stop_vpc * 1000);
    figure(what, f.warming_at_stop, r.warm_lo, r.warm_hi);
    std::snprintf(what, sizeof what, "%s: voltage drop after the peak at 1 K/min, mV", r.row);
    figure(what, 1000 * f.drop_at_warm_stop_vpc, r.drop_lo, r.drop_hi);
    // A fast charge fills the cell with little more than its rating.
    EXPECT_GE(f.input_at_peak, 1.0) << r.row;
    EXPECT_LE(f.input_at_peak, 1.15) << r.row;
  }
}

TEST(BatteryValidationTest, FastChargePeaksAfterTheInflection) {
  struct Case {
    const char* name;
    Chemistry chem;
    double mah;
    double peak_lo, peak_hi;  // volts per cell
  } cases[] = {
      {"NiMH 1 C", Chemistry::nimh, 2000, 1.45, 1.55},
      {"NiCd 1 C", Chemistry::nicd, 1000, 1.45, 1.60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunPlan plan = test::charge_run(c.chem, 1, c.mah, c.mah, 1.4);
    auto f = test::charge_facts(run_pack(plan), plan);
    EXPECT_GE(f.peak_v, c.peak_lo);
    EXPECT_LE(f.peak_v, c.peak_hi);
    // The inflection: the steepest rise comes after the flat middle and
    // before the peak, and is clearly steeper than the middle.
    EXPECT_LT(f.max_slope_s, f.peak_s);
    EXPECT_GT(f.max_slope, 2 * f.plateau_slope);
    EXPECT_GT(f.plateau_slope, 0);
  }
}

TEST(BatteryValidationTest, NickelCadmiumFallsMoreThanNickelMetalHydride) {
  auto nicd = test::fast_charge(spec(Chemistry::nicd, 1000, 1, 0), 1000, 0.012);
  auto nimh = test::fast_charge(spec(Chemistry::nimh, 2000, 1, 0), 2000, 0.005);
  EXPECT_GT(nicd.drop_at_warm_stop_vpc, 1.5 * nimh.drop_at_warm_stop_vpc);
}

// A slow charge: what it needs to fill, where it ends, and no voltage drop a
// charger could use, charged steadily or pulsed as the unit's shared
// source gives 0.1 C.
TEST(BatteryValidationTest, SlowChargeOfNickelMetalHydride) {
  figure("NiMH charge to fill at 0.1 C, % of rated",
         100 * test::charge_to_fill(spec(Chemistry::nimh, 2000, 1, 0), 200, 24), 150, 160);
  double end = 0;
  const double steady = test::slow_charge_fall_vpc(spec(Chemistry::nimh, 2000, 1, 0), 0.2, 15, false, &end);
  figure("NiMH voltage at the end of 15 h at 0.1 C, V per cell: about 1.45", end, 1.40, 1.50);
  figure("NiMH drop after the peak at 0.1 C, steady, mV per cell: none usable", 1000 * steady, 0, 3);
  const double pulsed = test::slow_charge_fall_vpc(spec(Chemistry::nimh, 2000, 6, 0), 0.19, 18, true);
  figure("NiMH 6-cell pack, 0.1 C pulsed by the shared source, mV per cell", 1000 * pulsed, 0, 3);
}

TEST(BatteryValidationTest, SelfDischarge) {
  struct Row {
    const char* row;
    PackSpec pack;
    double days, lo, hi;  // per cent lost
  } rows[] = {
      {"NiMH lost in a month at 20 C, %: about 20", spec(Chemistry::nimh, 2000), 30, 15, 25},
      {"NiMH LSD lost in a year at 20 C, %: about 15", spec(Chemistry::nimh_lsd, 1900), 365, 10, 20},
      {"NiCd lost in a month at 20 C, %: about 10", spec(Chemistry::nicd, 1000), 30, 7, 13},
      {"lead acid lost in a month at 20 C, %: about 3", spec(Chemistry::lead_acid, 7000, 6), 30, 2, 4},
  };
  for (const auto& r : rows) figure(r.row, 100 * test::self_discharge(r.pack, r.days), r.lo, r.hi);
}

TEST(BatteryValidationTest, LeadAcidFloatAndCycleCharging) {
  auto lead = [](double soc, double celsius = 20) { return spec(Chemistry::lead_acid, 7000, 6, soc, celsius); };
  const double rest = BatteryPack(lead(1)).open_circuit_voltage();
  EXPECT_GE(rest, 12.6);
  EXPECT_LE(rest, 12.9);
  {
    BatteryPack full(lead(1, 25));
    auto f = test::voltage_charge(full, 2.275, 2.0, 48);
    figure("lead acid float current at 2.275 V/cell, 25 C, mA per Ah: about 1", 1000 * f.end_amps / 7, 0.7, 1.4);
    figure("lead acid on float for 48 h, charge lost, %", 100 * (1 - f.soc), 0, 0.2);
  }
  {
    // A recharge after a C/10 discharge at the cycle voltage, as makers
    // give it: 16 h at 2.40 V per cell with at most 0.25 C.
    BatteryPack pack(lead(1));
    const double out = capacity_mah(pack, 700, 1.75, 60) / 1000;
    auto c = test::voltage_charge(pack, 2.40, 1.75, 16);
    figure("lead acid charge in per charge out, 16 h at 2.40 V/cell", c.input_ah / out, 1.15, 1.20);
    EXPECT_GE(c.soc, 0.995);
    EXPECT_LT(c.end_amps, 0.02 * 7);  // C/50
  }
  for (double vpc : {2.40, 2.50}) {
    BatteryPack empty(lead(0));
    char what[80];
    std::snprintf(what, sizeof what, "lead acid from empty at %.2f V/cell: hours to 99 %%", vpc);
    figure(what, test::voltage_charge(empty, vpc, 1.75, 16).hours_to_99, 4, 16);
  }
  // Cold: at the 20 C voltage a battery at 0 C stays undercharged; 3 mV per
  // cell per K more brings it to full.
  BatteryPack warm(lead(0)), cold(lead(0, 0)), compensated(lead(0, 0));
  figure("lead acid 16 h at 2.40 V/cell, 20 C: state of charge", test::voltage_charge(warm, 2.40, 1.75, 16).soc, 0.98, 1);
  figure("lead acid 16 h at 2.40 V/cell, 0 C: undercharged", test::voltage_charge(cold, 2.40, 1.75, 16).soc, 0.5, 0.96);
  figure("lead acid 16 h at 2.46 V/cell, 0 C: compensated", test::voltage_charge(compensated, 2.46, 1.75, 16).soc, 0.98, 1);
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

TEST(BatteryValidationTest, NickelMoreRateTolerantThanLead) {
  // Lead acid loses far more to a 1 C load than nickel does.
  auto fraction = [](Chemistry chem, double mah, double cutoff) {
    RunPlan slow = test::discharge_run(chem, 1, mah, mah / 20, cutoff);
    slow.step_s = 10;
    return run_pack(test::discharge_run(chem, 1, mah, mah, cutoff)).ah / run_pack(slow).ah;
  };
  EXPECT_GT(fraction(Chemistry::nimh, 2000, 1.0), 0.85);
  double lead = fraction(Chemistry::lead_acid, 7000, 1.6);
  EXPECT_LT(lead, 0.7);
  EXPECT_GT(lead, 0.4);
}

}  // namespace
}  // namespace zel::sim
