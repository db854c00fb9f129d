// Packs of cells: series scaling, a weak cell, the internal resistance as
// the voltmeter measures it, the checks, temperature and rest.
#include <gtest/gtest.h>

#include "battery_curves.h"
#include "sim/battery/battery_pack.h"

namespace zel::sim {
namespace {

using test::discharge_run;
using test::row_at;

PackSpec pack_setup(Chemistry chem, int cells, double mah, double soc = 1.0) {
  PackSpec s;
  s.chemistry = chem;
  s.cells = cells;
  s.rated_capacity_mah = mah;
  s.initial_soc = soc;
  return s;
}

// As the voltmeter does it: a nominal load of about 0.3 A, then a high one
// of about 1.5 A, each read 6 seconds after the step.
double measured_resistance(BatteryPack& pack) {
  pack.advance(60, 0);
  auto read_after_step = [&](double amps) {
    for (int k = 0; k < 30; ++k) pack.advance(0.2, -amps);
    return pack.terminal_voltage(-amps);
  };
  double v_nominal = read_after_step(0.3);
  double v_high = read_after_step(1.5);
  return (v_nominal - v_high) / (1.5 - 0.3);
}

TEST(BatteryPackTest, SeriesCellsScaleTheVoltage) {
  for (Chemistry chem : {Chemistry::nicd, Chemistry::nimh, Chemistry::lead_acid}) {
    SCOPED_TRACE(chemistry_name(chem));
    BatteryPack one(pack_setup(chem, 1, 2000, 0.6)), six(pack_setup(chem, 6, 2000, 0.6));
    EXPECT_NEAR(six.terminal_voltage(-1.0), 6 * one.terminal_voltage(-1.0), 1e-9);
    EXPECT_NEAR(six.open_circuit_voltage(), 6 * one.open_circuit_voltage(), 1e-9);
    EXPECT_NEAR(six.internal_resistance(), 6 * one.internal_resistance(), 1e-9);
    // Along a discharge the cells stay alike; only the pack warms a little
    // more, having less surface per cell.
    RunResult r1 = run_pack(discharge_run(chem, 1, 2000, 400, 1.0));
    RunResult r6 = run_pack(discharge_run(chem, 6, 2000, 400, 1.0));
    for (double t : {600.0, 3600.0, 10000.0})
      EXPECT_NEAR(row_at(r6, t).volts / 6, row_at(r1, t).volts, 0.003) << t;
    EXPECT_NEAR(r6.ah, r1.ah, 0.01 * r1.ah);
  }
}

TEST(BatteryPackTest, WeakCellEmptiesThePackEarly) {
  RunPlan even = discharge_run(Chemistry::nimh, 4, 2000, 400, 1.0);
  RunPlan weak = even;
  weak.pack.weak_cell = WeakCell{2, 0.7, std::nullopt};
  RunPlan low = even;
  low.pack.weak_cell = WeakCell{0, 1.0, 0.5};
  for (RunPlan* s : {&even, &weak, &low}) s->step_s = 10;
  RunResult r_even = run_pack(even), r_weak = run_pack(weak), r_low = run_pack(low);
  ASSERT_TRUE(r_even.reached_cutoff && r_weak.reached_cutoff && r_low.reached_cutoff);
  EXPECT_NEAR(r_weak.ah / r_even.ah, 0.7, 0.05);
  EXPECT_NEAR(r_low.ah / r_even.ah, 0.5, 0.05);
  // When the weak cell gives out, the pack falls by more than a cell's
  // worth: that cell reverses.
  RunPlan on = weak;
  on.cutoff_v_per_cell = 0;
  on.hours = r_even.cutoff_seconds / 3600;
  RunResult r_on = run_pack(on);
  double t = 0.8 * r_even.cutoff_seconds;
  double v_even = row_at(r_even, t).volts, v_weak = row_at(r_on, t).volts;
  EXPECT_GT(v_even, 4 * 1.15);
  EXPECT_LT(v_weak, v_even - 1.3);
  // Before that the weak cell's higher resistance shows only a little.
  EXPECT_NEAR(row_at(r_weak, 0.3 * t).volts, row_at(r_even, 0.3 * t).volts, 0.05);
}

TEST(BatteryPackTest, AWeakCellFillsFirstAndStallsThePacksRise) {
  // A fast charge of a pack with a weak cell: once that cell is full it is
  // in overcharge (its voltage falls, it heats the pack) while the others
  // still charge, so the pack's rise stalls there, and its peak is lower.
  RunPlan even = test::charge_run(Chemistry::nicd, 6, 1000, 1000, 1.4);
  RunPlan weak = even;
  weak.pack.weak_cell = WeakCell{5, 0.8, std::nullopt};
  RunResult r_even = run_pack(even), r_weak = run_pack(weak);
  const double t_peak = test::charge_facts(r_even, even).peak_s;
  auto rise = [&](const RunResult& r) {
    return row_at(r, 0.9 * t_peak).volts - row_at(r, 0.82 * t_peak).volts;
  };
  EXPECT_GT(rise(r_even), 0.05);
  EXPECT_LT(rise(r_weak), rise(r_even) / 3);
  EXPECT_GT(row_at(r_weak, 0.9 * t_peak).celsius, row_at(r_even, 0.9 * t_peak).celsius + 1);
  EXPECT_LT(test::charge_facts(r_weak, weak).peak_v, test::charge_facts(r_even, even).peak_v - 0.05 / 6);
}

TEST(BatteryPackTest, ResistanceOverrideAsTheVoltmeterMeasuresIt) {
  struct Case {
    const char* name;
    PackSpec pack;
    double ohms;
  } cases[] = {
      {"NiMH cell", pack_setup(Chemistry::nimh, 1, 2000, 0.5), 0.05},
      {"NiMH pack", pack_setup(Chemistry::nimh, 4, 2000, 0.5), 0.15},
      {"NiCd cell", pack_setup(Chemistry::nicd, 1, 1000, 0.5), 0.03},
      {"NiCd worn pack", pack_setup(Chemistry::nicd, 6, 600, 0.5), 0.6},
      {"lead acid block", pack_setup(Chemistry::lead_acid, 6, 7000, 0.5), 0.05},
      {"small lead acid", pack_setup(Chemistry::lead_acid, 3, 1200, 0.5), 0.2},
  };
  cases[3].pack.weak_cell = WeakCell{1, 0.6, std::nullopt};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.pack.internal_resistance_ohm = c.ohms;
    BatteryPack pack(c.pack);
    EXPECT_NEAR(pack.internal_resistance(), c.ohms, 1e-9 * c.ohms);
    EXPECT_NEAR(measured_resistance(pack), c.ohms, 0.05 * c.ohms);
  }
}

TEST(BatteryPackTest, ResistanceWithoutOverrideIsPlausible) {
  struct Case {
    const char* name;
    PackSpec pack;
    double lo, hi;  // ohms
  } cases[] = {
      {"NiMH AA", pack_setup(Chemistry::nimh, 1, 2000, 0.5), 0.015, 0.040},
      {"NiCd AA", pack_setup(Chemistry::nicd, 1, 1000, 0.5), 0.010, 0.030},
      {"NiCd sub-C pack", pack_setup(Chemistry::nicd, 6, 2400, 0.5), 0.025, 0.080},
      {"lead acid 12 V 7 Ah", pack_setup(Chemistry::lead_acid, 6, 7000, 0.5), 0.020, 0.060},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    BatteryPack pack(c.pack);
    double r = measured_resistance(pack);
    EXPECT_GE(r, c.lo);
    EXPECT_LE(r, c.hi);
    EXPECT_NEAR(r, pack.internal_resistance(), 0.05 * r);
  }
  // Higher when cold and when nearly empty.
  BatteryPack mid(pack_setup(Chemistry::nimh, 1, 2000, 0.5));
  PackSpec cold_setup = pack_setup(Chemistry::nimh, 1, 2000, 0.5);
  cold_setup.initial_temp_c = cold_setup.ambient_c = 0;
  BatteryPack cold(cold_setup), empty(pack_setup(Chemistry::nimh, 1, 2000, 0.02));
  EXPECT_GT(cold.internal_resistance(), 1.2 * mid.internal_resistance());
  EXPECT_GT(empty.internal_resistance(), 1.5 * mid.internal_resistance());
}

TEST(BatteryPackTest, RefusesImpossiblePacks) {
  struct Case {
    const char* what;
    void (*change)(PackSpec&);
  } cases[] = {
      {"cells", [](PackSpec& s) { s.cells = 0; }},
      {"cells", [](PackSpec& s) { s.cells = MAX_PACK_CELLS + 1; }},
      {"capacity", [](PackSpec& s) { s.rated_capacity_mah = 0; }},
      {"state of charge", [](PackSpec& s) { s.initial_soc = 1.01; }},
      {"state of charge", [](PackSpec& s) { s.initial_soc = std::nan(""); }},
      {"temperature", [](PackSpec& s) { s.initial_temp_c = 120; }},
      {"ambient", [](PackSpec& s) { s.ambient_c = -60; }},
      {"weak cell index", [](PackSpec& s) { s.weak_cell = WeakCell{4, 0.5, {}}; }},
      {"weak cell capacity", [](PackSpec& s) { s.weak_cell = WeakCell{0, 1.5, {}}; }},
      {"weak cell capacity", [](PackSpec& s) { s.weak_cell = WeakCell{0, 0, {}}; }},
      {"weak cell state", [](PackSpec& s) { s.weak_cell = WeakCell{0, 0.5, -0.1}; }},
      {"resistance", [](PackSpec& s) { s.internal_resistance_ohm = 0.0; }},
  };
  PackSpec good = pack_setup(Chemistry::nimh, 4, 2000);
  EXPECT_EQ(check_pack(good), "");
  for (const auto& c : cases) {
    PackSpec s = good;
    c.change(s);
    EXPECT_NE(check_pack(s).find(c.what), std::string::npos) << c.what << ": " << check_pack(s);
  }
}

TEST(BatteryPackTest, FollowsTheAmbientAndChargesWorseWhenHot) {
  BatteryPack pack(pack_setup(Chemistry::lead_acid, 6, 7000, 0.5));
  pack.set_ambient(40);
  double prev = pack.temperature_c();
  for (int h = 0; h < 12; ++h) {
    pack.advance(3600, 0);
    EXPECT_GT(pack.temperature_c(), prev);
    EXPECT_LE(pack.temperature_c(), 40);
    prev = pack.temperature_c();
  }
  EXPECT_GT(prev, 39);

  // Oxygen evolution grows with temperature: a slow charge in a hot room
  // leaves a nickel cell short of full.
  RunPlan cool = test::charge_run(Chemistry::nimh, 1, 2000, 200, 16);
  RunPlan hot = cool;
  hot.pack.ambient_c = hot.pack.initial_temp_c = 45;
  cool.step_s = hot.step_s = 30;
  double soc_cool = run_pack(cool).rows.back().soc, soc_hot = run_pack(hot).rows.back().soc;
  EXPECT_GT(soc_cool, 0.98);
  EXPECT_LT(soc_hot, 0.9);
  EXPECT_GT(soc_hot, 0.6);
}

TEST(BatteryPackTest, SelfDischargeAtRest) {
  struct Case {
    Chemistry chem;
    double lo, hi;  // state of charge after a month
  } cases[] = {
      {Chemistry::nicd, 0.80, 0.92},
      {Chemistry::nimh, 0.65, 0.85},
      {Chemistry::lead_acid, 0.95, 0.99},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(chemistry_name(c.chem));
    BatteryPack pack(pack_setup(c.chem, 1, 2000));
    for (int day = 0; day < 30; ++day) pack.advance(86400, 0);
    EXPECT_GE(pack.soc(), c.lo);
    EXPECT_LE(pack.soc(), c.hi);
  }
}

}  // namespace
}  // namespace zel::sim
