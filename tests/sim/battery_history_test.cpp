// What a pack carries from cycle to cycle and run to run: wear with its
// full cycles, NiCd's voltage depression and its cure, cells that differ,
// and the state file that keeps all of it between runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "battery_references.h"
#include "sim/battery/battery_pack.h"
#include "sim/battery/pack_run.h"
#include "sim/battery/pack_state.h"
#include "support/test_platform.h"

namespace zel::sim {
namespace {

using test::spec;

void figure(const char* row, double measured, double lo, double hi) {
  std::printf("[ figure   ] %-60s %10.4f  (%g to %g)\n", row, measured, lo, hi);
  EXPECT_GE(measured, lo) << row;
  EXPECT_LE(measured, hi) << row;
}

TEST(BatteryHistoryTest, CapacityFadesAndResistanceRisesWithFullCycles) {
  struct Row {
    const char* row;
    PackSpec pack;
    int cycles;
  } rows[] = {
      {"NiMH after 500 full cycles, % of new: about 80", spec(Chemistry::nimh, 2000), 500},
      {"NiCd after 1000 full cycles, % of new: about 80", spec(Chemistry::nicd, 1000), 1000},
  };
  for (const auto& r : rows) {
    BatteryPack pack(r.pack);
    const AgeRow fresh = measure_pack(pack, 0);
    for (int k = 0; k < r.cycles; ++k) cycle_pack(pack, 1.0);
    const AgeRow worn = measure_pack(pack, r.cycles);
    figure(r.row, 100 * worn.mah / fresh.mah, 75, 85);
    EXPECT_GT(worn.full_cycles, 0.8 * r.cycles) << r.row;
    EXPECT_GT(worn.ohms, 1.3 * fresh.ohms) << r.row;
    EXPECT_LT(worn.ohms, 2.0 * fresh.ohms) << r.row;
  }
  // Half-depth cycles wear a pack half as fast.
  BatteryPack half(spec(Chemistry::nimh, 2000));
  for (int k = 0; k < 100; ++k) cycle_pack(half, 0.5);
  EXPECT_NEAR(half.cycles(), 100 * 0.5 * 1.0, 6);
}

// A NiCd cell's plateau at half depth and its capacity to 1.15 V, from a
// standard charge, on a copy: the pack itself is left as it was.
struct Plateau {
  double mid_v;
  double mah_to_1v15;
};

Plateau plateau(const BatteryPack& pack) {
  BatteryPack p = pack;
  p.advance(16 * 3600, 0.1);
  p.advance(3600, 0);
  Plateau r{0, 0};
  const double cutoff = 1.15 * p.cells();
  for (int s = 0; s < 6 * 3600 && p.terminal_voltage(-0.2) > cutoff; s += 10) {
    p.advance(10, -0.2);
    r.mah_to_1v15 += 0.2 * 10 / 3.6;
    if (r.mid_v == 0 && r.mah_to_1v15 >= 600) r.mid_v = p.terminal_voltage(-0.2) / p.cells();
  }
  return r;
}

TEST(BatteryHistoryTest, ShallowCyclesDepressANickelCadmiumPlateauAndFullOnesRestoreIt) {
  BatteryPack pack(spec(Chemistry::nicd, 1000));
  const Plateau fresh = plateau(pack);
  for (int k = 0; k < 20; ++k) cycle_pack(pack, 0.3);
  const Plateau shallow = plateau(pack);
  figure("NiCd after 20 cycles of 30 %: plateau at 60 % depth lower by, mV", 1000 * (fresh.mid_v - shallow.mid_v), 20, 100);
  figure("NiCd after 20 cycles of 30 %: capacity to 1.15 V, % of new", 100 * shallow.mah_to_1v15 / fresh.mah_to_1v15, 50, 97);
  for (int k = 0; k < 2; ++k) cycle_pack(pack, 1.0);
  const Plateau restored = plateau(pack);
  figure("NiCd then 2 full cycles: plateau lower by, mV", 1000 * (fresh.mid_v - restored.mid_v), -3, 3);
  figure("NiCd then 2 full cycles: capacity to 1.15 V, % of new", 100 * restored.mah_to_1v15 / fresh.mah_to_1v15, 98, 101);
  // The depression shows below where the shallow cycles turned, not above.
  EXPECT_NEAR(pack.cell(0).memory_level(), 0.7, 0.08);
  // NiMH keeps no such memory.
  BatteryPack nimh(spec(Chemistry::nimh, 1000));
  for (int k = 0; k < 20; ++k) cycle_pack(nimh, 0.3);
  EXPECT_NEAR(plateau(nimh).mid_v, plateau(BatteryPack(spec(Chemistry::nimh, 1000))).mid_v, 0.003);
}

TEST(BatteryHistoryTest, APackOfCellsThatDifferEndsItsDischargeWithItsWeakestCell) {
  PackSpec even = spec(Chemistry::nimh, 2000, 6), spread = even;
  spread.spread = 0.03;
  spread.seed = 5;
  BatteryPack p(spread);
  // The weakest cell is modelled on its own, the others as one.
  double weakest = 1e9, mean = 0;
  PackState st = p.state();
  for (const CellState& c : st.cell) {
    weakest = std::min(weakest, c.capacity_factor);
    mean += c.capacity_factor / 6;
  }
  EXPECT_LT(weakest, mean - 0.01);
  const double even_mah = test::capacity_mah(even, 400, 1.0, 30);
  const double spread_mah = test::capacity_mah(spread, 400, 1.0, 30);
  EXPECT_NEAR(spread_mah / even_mah, weakest, 0.01);
  // The same seed, the same pack; another seed, another.
  EXPECT_EQ(pack_state_text(BatteryPack(spread).state()), pack_state_text(st));
  spread.seed = 6;
  EXPECT_NE(pack_state_text(BatteryPack(spread).state()), pack_state_text(st));
  // Without spread the cells are alike, as they always were.
  for (const CellState& c : BatteryPack(even).state().cell) EXPECT_EQ(c.capacity_factor, 1.0);
}

TEST(BatteryHistoryTest, AStateReadBackIsThePackItWas) {
  PackSpec s = spec(Chemistry::nicd, 1000, 4);
  s.spread = 0.02;
  BatteryPack pack(s);
  for (int k = 0; k < 5; ++k) cycle_pack(pack, 0.4);
  pack.advance(1800, -0.5);
  PackState st = pack.state();
  std::string error;
  auto back = parse_pack_state(pack_state_text(st), &error);
  ASSERT_TRUE(back) << error;
  PackSpec again = s;
  again.state = back;
  BatteryPack reborn(again);
  EXPECT_NEAR(reborn.soc(), pack.soc(), 1e-9);
  EXPECT_NEAR(reborn.cycles(), pack.cycles(), 1e-9);
  EXPECT_NEAR(reborn.capacity_left(), pack.capacity_left(), 1e-12);
  // A pack takes its wear as each cycle ends; the discharge since is in
  // the reborn pack's already.
  EXPECT_NEAR(reborn.resistance_at_half_charge(), pack.resistance_at_half_charge(),
              1e-3 * pack.resistance_at_half_charge());
  EXPECT_NEAR(reborn.cell(0).memory(), pack.cell(0).memory(), 1e-9);
  // At rest its voltage is the one the pack had.
  pack.advance(3600, 0);
  reborn.advance(3600, 0);
  EXPECT_NEAR(reborn.terminal_voltage(0), pack.terminal_voltage(0), 0.002);
}

TEST(BatteryHistoryTest, BetweenRunsAPackLosesWhatItsChemistryLosesAtRest) {
  auto state_of = [](Chemistry chem) {
    PackState st = BatteryPack(spec(chem, 2000, 2)).state();
    st.saved = LocalTime{2026, 1, 31, 12, 0, 0, 0};
    return st;
  };
  const LocalTime month_on{2026, 3, 2, 12, 0, 0, 0};  // 30 days, across February
  struct Case {
    Chemistry chem;
    double lo, hi;  // left after the month
  } cases[] = {{Chemistry::nimh, 0.75, 0.85}, {Chemistry::nimh_lsd, 0.98, 0.995}, {Chemistry::nicd, 0.87, 0.93}};
  for (const auto& c : cases) {
    PackState st = state_of(c.chem);
    rest_between_runs(st, month_on, 20);
    EXPECT_GE(st.cell[0].soc, c.lo) << chemistry_name(c.chem);
    EXPECT_LE(st.cell[0].soc, c.hi) << chemistry_name(c.chem);
    EXPECT_EQ(seconds_between(*st.saved, month_on), 0);
  }
  // Warmer, faster; a date before the save (a run faster than real time)
  // is no rest at all; no date, none either.
  PackState warm = state_of(Chemistry::nimh), early = warm, undated = warm;
  rest_between_runs(warm, month_on, 30);
  EXPECT_LT(warm.cell[0].soc, 0.7);
  rest_between_runs(early, LocalTime{2026, 1, 30, 12, 0, 0, 0}, 20);
  EXPECT_EQ(early.cell[0].soc, 1.0);
  undated.saved.reset();
  rest_between_runs(undated, month_on, 20);
  EXPECT_EQ(undated.cell[0].soc, 1.0);
}

TEST(BatteryHistoryTest, TheStateReaderRefusesWhatIsNotAPack) {
  const std::string head = "chemistry = nimh\ncells = 2\ncapacity = 2000\n";
  const std::string cells = "cell 1 = 1 1 0.5 0 0 0\ncell 2 = 1 1 0.5 0 0 0\n";
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {head, "4: cell 1 is missing"},
      {"cells = 2\ncapacity = 2000\n" + cells, "5: chemistry is missing"},
      {head + cells + "cell 2 = 1 1 0.5 0 0 0\n", "6: cell 2 given twice"},
      {head + "cell 3 = 1 1 0.5 0 0 0\n", "4: cell number must be 1 to 2"},
      {"cell 1 = 1 1 0.5 0 0 0\n" + head, "1: cells must come before the cell lines"},
      {head + "cell 1 = 1 1 1.5 0 0 0\ncell 2 = 1 1 0.5 0 0 0\n", "4: state of charge must be 0 to 1"},
      {head + "cell 1 = 0 1 0.5 0 0 0\ncell 2 = 1 1 0.5 0 0 0\n", "4: capacity factor must be above 0.01 and at most 2"},
      {head + "cell 1 = 1 nan 0.5 0 0 0\ncell 2 = 1 1 0.5 0 0 0\n", "4: a cell line needs six numbers: capacity resistance soc hysteresis memory memory_level"},
      {head + "cell 1 = 1 1 0.5 0 0\ncell 2 = 1 1 0.5 0 0 0\n", "4: a cell line needs six numbers: capacity resistance soc hysteresis memory memory_level"},
      {head + "cell 1 = 1 1 0.5 0 0 0 7\n", "4: a cell line has six numbers, no more"},
      {"chemistry = lithium\n", "1: chemistry must be nicd, nimh, nimh-lsd or lead"},
      {"cells = 61\n", "1: cells must be 1 to 60"},
      {"cells = 1e9\n", "1: cells must be 1 to 60"},
      {head + cells + "cycles = -1\n", "6: cycles must be 0 to 1000000"},
      {head + cells + "saved = 2026-02-30 10:00:00\n", "6: saved must be a date and time: YYYY-MM-DD HH:MM:SS"},
      {head + cells + "colour = red\n", "6: unknown key \"colour\""},
      {head + cells + "sparks\n", "6: expected key = value"},
      {head + cells + std::string(300, '#') + "\n", "6: line too long"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(parse_pack_state(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  std::string error;
  EXPECT_TRUE(parse_pack_state("# a pack\n" + head + cells + "cycles = 3\nsaved = 2024-02-29 23:59:59\n", &error))
      << error;
}

class PackStateFileTest : public zel::test::PlatformTest {};

TEST_F(PackStateFileTest, AFileIsWrittenWholeAndReadBack) {
  temp_dir();
  PackState st = BatteryPack(spec(Chemistry::lead_acid, 7000, 6, 0.4)).state();
  st.saved = LocalTime{2026, 12, 25, 20, 40, 56, 0};
  std::string error;
  ASSERT_TRUE(save_pack_state("pack.state", st, &error)) << error;
  // Only the file itself: the temporary one it was written to is gone.
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(".")) ++files;
  EXPECT_EQ(files, 1);
  auto back = load_pack_state("pack.state", &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(pack_state_text(*back), pack_state_text(st));
  bool missing = false;
  EXPECT_FALSE(load_pack_state("none.state", &error, &missing));
  EXPECT_TRUE(missing);
  std::ofstream("bad.state") << "chemistry = nimh\ncells = x\n";
  EXPECT_FALSE(load_pack_state("bad.state", &error, &missing));
  EXPECT_FALSE(missing);
  EXPECT_EQ(error, "bad.state:2: cells must be 1 to 60");
  EXPECT_FALSE(save_pack_state("no/such/folder/pack.state", st, &error));
  EXPECT_NE(error.find("no/such/folder/pack.state: cannot be written"), std::string::npos) << error;
}

}  // namespace
}  // namespace zel::sim
