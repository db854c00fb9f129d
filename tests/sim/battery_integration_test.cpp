// The simulated clock jumps: a pack must give the same course for steps
// from 10 ms to minutes, and stay stable under a constant-voltage source.
#include <gtest/gtest.h>

#include <cmath>

#include "battery_curves.h"
#include "sim/battery/battery_pack.h"

namespace zel::sim {
namespace {

using test::charge_facts;
using test::charge_run;
using test::discharge_run;

PackSpec pack_setup(Chemistry chem, int cells, double mah, double soc) {
  PackSpec s;
  s.chemistry = chem;
  s.cells = cells;
  s.rated_capacity_mah = mah;
  s.initial_soc = soc;
  return s;
}

TEST(BatteryIntegrationTest, DischargeCapacitySameForAnyStep) {
  struct Case {
    Chemistry chem;
    int cells;
    double mah, ma, cutoff;
  } cases[] = {
      {Chemistry::nimh, 1, 2000, 2000, 1.0},
      {Chemistry::nicd, 4, 1000, 200, 1.0},
      {Chemistry::lead_acid, 6, 7000, 1400, 1.7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(chemistry_name(c.chem));
    RunPlan plan = discharge_run(c.chem, c.cells, c.mah, c.ma, c.cutoff);
    double fine = run_pack(plan).ah;
    for (double step : {10.0, 60.0}) {
      plan.step_s = step;
      EXPECT_NEAR(run_pack(plan).ah, fine, 0.002 * fine) << step;
    }
  }
}

TEST(BatteryIntegrationTest, PeakSameForAnyStep) {
  for (Chemistry chem : {Chemistry::nimh, Chemistry::nicd}) {
    SCOPED_TRACE(chemistry_name(chem));
    double mah = chem == Chemistry::nimh ? 2000 : 1000;
    RunPlan plan = charge_run(chem, 1, mah, mah, 1.4);
    auto fine = charge_facts(run_pack(plan), plan);
    plan.step_s = 60;
    auto coarse = charge_facts(run_pack(plan), plan);
    EXPECT_NEAR(coarse.peak_s, fine.peak_s, 90);
    EXPECT_NEAR(coarse.peak_v, fine.peak_v, 0.002);
    EXPECT_NEAR(coarse.drop_10min_v, fine.drop_10min_v, 0.004);
    EXPECT_LT(coarse.max_slope_s, coarse.peak_s);
  }
}

// The same stretch in one step and in steps of 10 ms, 1 s and 1 min.
TEST(BatteryIntegrationTest, StateSameForAnyStep) {
  struct Case {
    const char* name;
    Chemistry chem;
    double soc, amps;
  } cases[] = {
      {"mid charge", Chemistry::nimh, 0.5, 2.0}, {"end of charge", Chemistry::nimh, 0.93, 2.0},
      {"overcharge", Chemistry::nicd, 1.0, 1.0}, {"knee", Chemistry::nimh, 0.08, -2.0},
      {"reversal", Chemistry::nicd, 0.02, -1.0}, {"lead bulk", Chemistry::lead_acid, 0.3, 2.8},
      {"rest", Chemistry::lead_acid, 0.5, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    double mah = c.chem == Chemistry::lead_acid ? 7000 : c.chem == Chemistry::nimh ? 2000 : 1000;
    PackSpec setup = pack_setup(c.chem, 1, mah, c.soc);
    for (auto [span, step] : {std::pair{600.0, 1.0}, {600.0, 60.0}, {60.0, 0.01}}) {
      BatteryPack whole(setup), pack(setup);
      whole.advance(span, c.amps);
      auto n = static_cast<int>(std::lround(span / step));
      for (int k = 0; k < n; ++k) pack.advance(step, c.amps);
      EXPECT_NEAR(pack.soc(), whole.soc(), 2e-5) << step;
      EXPECT_NEAR(pack.temperature_c(), whole.temperature_c(), 0.01) << step;
      EXPECT_NEAR(pack.terminal_voltage(c.amps), whole.terminal_voltage(c.amps), 0.0005) << step;
    }
  }
}

TEST(BatteryIntegrationTest, VoltageFollowsACurrentStepAtOnce) {
  BatteryPack pack(pack_setup(Chemistry::nimh, 4, 2000, 0.5));
  pack.advance(600, 0);
  double rest = pack.terminal_voltage(0);
  double loaded = pack.terminal_voltage(-1.5);
  // At once only the ohmic part shows; a few seconds on, the fast
  // polarisation too.
  double r_now = (rest - loaded) / 1.5;
  EXPECT_GT(r_now, 0.4 * pack.internal_resistance());
  EXPECT_LT(r_now, 0.9 * pack.internal_resistance());
  pack.advance(10, -1.5);
  double r_later = (rest - pack.terminal_voltage(-1.5)) / 1.5;
  EXPECT_NEAR(r_later, pack.internal_resistance(), 0.1 * pack.internal_resistance());
  // Switching the load off gives the ohmic part back at once.
  EXPECT_NEAR(pack.terminal_voltage(0) - pack.terminal_voltage(-1.5), 1.5 * r_now, 0.02 * r_now);
}

TEST(BatteryIntegrationTest, ConstantVoltageStableAtLongSteps) {
  struct Case {
    const char* name;
    PackSpec pack;
    double volts, limit;
  } cases[] = {
      {"lead acid", pack_setup(Chemistry::lead_acid, 6, 7000, 0.2), 14.4, 2.8},
      {"small lead acid", pack_setup(Chemistry::lead_acid, 3, 1200, 0.0), 7.35, 5.0},
      // Below the voltage at which a warm nickel cell's float current
      // starts to run away.
      {"NiMH", pack_setup(Chemistry::nimh, 4, 2000, 0.3), 5.76, 2.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BatteryPack fine(c.pack), coarse(c.pack);
    double prev = c.limit;
    for (int minute = 1; minute <= 12 * 60; ++minute) {
      for (int s = 0; s < 12; ++s) fine.advance_at_voltage(5, c.volts, c.limit);
      double mean = coarse.advance_at_voltage(60, c.volts, c.limit);
      double now = coarse.current_for_voltage(c.volts, c.limit);
      ASSERT_TRUE(std::isfinite(mean) && std::isfinite(now));
      ASSERT_GE(now, 0);
      ASSERT_LE(now, c.limit);
      // No ringing: once regulating, the current only falls.
      EXPECT_LE(now, prev + 1e-3 * c.limit) << minute;
      EXPECT_LE(coarse.terminal_voltage(now), c.volts + 1e-6);
      prev = now;
      if (minute % 60 == 0) {
        double f = fine.current_for_voltage(c.volts, c.limit);
        EXPECT_NEAR(now, f, 0.05 * f + 0.002) << minute;
        EXPECT_NEAR(coarse.soc(), fine.soc(), 0.002) << minute;
      }
    }
  }
}

TEST(BatteryIntegrationTest, AbuseStaysFinite) {
  // Far past empty and far past full, in long steps: the pack is drained or
  // gasses, and warms, but nothing runs away.
  BatteryPack drained(pack_setup(Chemistry::nimh, 4, 2000, 0.1));
  for (int k = 0; k < 120; ++k) drained.advance(60, -2.0);
  EXPECT_TRUE(std::isfinite(drained.terminal_voltage(-2.0)));
  EXPECT_GT(drained.terminal_voltage(-2.0), 0);  // empty throughout: nothing reverses it
  EXPECT_LT(drained.terminal_voltage(-2.0), 4 * 0.2);
  EXPECT_GE(drained.soc(), 0);

  BatteryPack cooked(pack_setup(Chemistry::nicd, 1, 1000, 0.5));
  for (int k = 0; k < 600; ++k) cooked.advance(60, 1.0);
  EXPECT_TRUE(std::isfinite(cooked.terminal_voltage(1.0)));
  EXPECT_LE(cooked.soc(), 1);
  EXPECT_GT(cooked.temperature_c(), 40);
  EXPECT_LT(cooked.temperature_c(), 90);

  // A cell of kilohms under amperes: megawatts of heat. The pack cooks, but
  // a step still ends, in bounded work.
  PackSpec burnt = pack_setup(Chemistry::nimh, 4, 2000, 0.5);
  burnt.state = PackState{Chemistry::nimh, 4, 2000, 0, std::vector<CellState>(4), std::nullopt};
  burnt.state->cell[1] = CellState{0.19, 811203.1, 0.83, 1, 0, 0};
  BatteryPack fire(burnt);
  for (int k = 0; k < 10; ++k) fire.advance(60, -2.0);
  for (int k = 0; k < 10; ++k) fire.advance(60, 2.0);
  fire.advance_at_voltage(600, 6.0, 2.0);
  EXPECT_TRUE(std::isfinite(fire.terminal_voltage(1.0)));
  EXPECT_TRUE(std::isfinite(fire.temperature_c()));

  BatteryPack still(pack_setup(Chemistry::lead_acid, 6, 7000, 0.5));
  still.advance(0, 5.0);  // no time, no change
  still.advance(30 * 86400.0, 0);
  EXPECT_TRUE(std::isfinite(still.terminal_voltage(0)));
}

// A pack empty throughout reads a low positive voltage under any load; a
// cell goes below zero only when the others drive the current through it.
TEST(BatteryIntegrationTest, AnEmptyPackNeverReadsBelowZero) {
  struct Case {
    Chemistry chem;
    int cells;
    double mah, amps;
  } cases[] = {
      {Chemistry::nimh, 1, 2000, -0.4}, {Chemistry::nimh, 6, 2000, -0.4},
      {Chemistry::nicd, 4, 1000, -5.0}, {Chemistry::lead_acid, 6, 7000, -0.7},
      {Chemistry::lead_acid, 1, 7000, -20.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.chem) << " x" << c.cells << " "
                                    << c.amps << " A");
    BatteryPack pack(pack_setup(c.chem, c.cells, c.mah, 0.0));
    double previous = pack.terminal_voltage(0);
    for (double f : {0.001, 0.01, 0.1, 0.5, 1.0}) {
      double v = pack.terminal_voltage(c.amps * f);
      EXPECT_GT(v, 0) << f;
      EXPECT_LE(v, previous) << f;  // still falling with the load, smoothly
      previous = v;
    }
    EXPECT_LT(previous, 0.2 * c.cells);
    pack.advance(600, c.amps);
    EXPECT_GT(pack.terminal_voltage(c.amps), 0);
  }
  // With a weak cell empty and the others full, that cell is driven below
  // zero and the pack shows it.
  PackSpec weak = pack_setup(Chemistry::nimh, 4, 2000, 1.0);
  weak.weak_cell = WeakCell{0, 1.0, 0.0};
  BatteryPack pack(weak);
  EXPECT_LT(pack.cell(0).terminal_voltage(-2.0, 20), 0);
  EXPECT_LT(pack.terminal_voltage(-2.0), 3 * 1.3);
  EXPECT_GT(pack.terminal_voltage(-2.0), 3 * 1.0);
}

TEST(BatteryIntegrationTest, VoltageRecoversAtRestAfterADischarge) {
  BatteryPack pack(pack_setup(Chemistry::lead_acid, 6, 7000, 0.5));
  pack.advance(3600, -7.0);
  double prev = pack.terminal_voltage(0);
  for (int k = 0; k < 24; ++k) {
    pack.advance(600, 0);
    double v = pack.terminal_voltage(0);
    EXPECT_GE(v, prev - 1e-6) << k;
    prev = v;
  }
  EXPECT_NEAR(prev, pack.open_circuit_voltage(), 0.05);
}

}  // namespace
}  // namespace zel::sim
