// A pack with a history through the whole program: the scenario names its
// state file, the pack starts from it and is written back when the
// program ends, so that the next run finds it as this one left it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "link/line_protocol.h"
#include "profile/profile_file.h"
#include "sim/battery/pack_state.h"
#include "support/program_run.h"

namespace zel {
namespace {

class PackStateProgramTest : public test::ProgramRunTest {
 protected:
  void SetUp() override {
    ProgramRunTest::SetUp();
    reset_line_protocol();  // a unit of its own for every run
    BatteryProfile p;
    p.rated_cap = 1000;
    p.cell_type = NIMH;
    p.n_cells = 4;
    p.cell_co_vpc = 1.0f;
    p.charge_type = CHARGE_TIMED;
    p.charge_quick_min = 20;
    p.charge_stand_min = 10;
    p.isource_quick = 500;
    p.isource_stand = 100;
    p.isource_trick = 20;
    std::ofstream("charge.bap", std::ios::binary) << profile_text(p);
    scenario("soc = 0.3\n");
  }
  void TearDown() override {
    reset_line_protocol();
    ProgramRunTest::TearDown();
  }
  void scenario(const std::string& extra) {
    std::ofstream("packs.scn") << "[channel 1]\nchemistry = nimh\ncells = 4\ncapacity = 1000\n"
                                  "state = pack.state\n"
                               << extra;
  }
  // Just Charge for a while, then out of the program (whose end here,
  // the keys running out, leaves the unit to go with the test's line).
  int charge_for(const std::string& time, const std::string& trace) {
    type("j y n charge <Enter> @+" + time + " <Esc> @+1s <Esc> @+1s");
    int status = test::run_whole_program(
        {"--device", "sim", "--speed", "max", "--scenario", "packs.scn", "--sim-trace", trace});
    reset_line_protocol();
    return status;
  }
  // The state of charge of channel 1 in the first and the last row.
  static std::pair<double, double> trace_soc(const std::string& path) {
    std::ifstream in(path);
    std::string line, first, last;
    std::getline(in, line);
    while (std::getline(in, line)) (first.empty() ? first : last) = line;
    auto soc = [](const std::string& row) {
      std::stringstream s(row);
      std::string cell;
      for (int k = 0; k < 5 && std::getline(s, cell, ','); ++k) {
      }
      return std::stod(cell);
    };
    return {soc(first), soc(last)};
  }
};

TEST_F(PackStateProgramTest, APackGoesOnWhereTheLastRunLeftIt) {
  ASSERT_FALSE(std::filesystem::exists("pack.state"));
  EXPECT_EQ(charge_for("25m", "first.csv"), test::KEYS_RAN_OUT_STATUS);
  std::string error;
  auto first = sim::load_pack_state("pack.state", &error);
  ASSERT_TRUE(first) << error;
  EXPECT_EQ(first->chemistry, sim::Chemistry::nimh);
  EXPECT_EQ(first->cells, 4);
  ASSERT_TRUE(first->saved);
  auto [start, end] = trace_soc("first.csv");
  EXPECT_NEAR(start, 0.3, 0.01);
  EXPECT_GT(end, 0.45);
  double saved_soc = 0;
  for (const auto& c : first->cell) saved_soc += c.soc / 4;
  EXPECT_NEAR(saved_soc, end, 0.01);
  // The cells differ, as the scenario's seed made them.
  EXPECT_NE(first->cell[0].capacity_factor, first->cell[1].capacity_factor);

  // The next run starts from the file, not from the scenario's soc, and
  // charges the pack on.
  EXPECT_EQ(charge_for("25m", "second.csv"), test::KEYS_RAN_OUT_STATUS);
  auto [again, later] = trace_soc("second.csv");
  EXPECT_NEAR(again, end, 0.01);
  EXPECT_GT(later, again + 0.1);
  auto second = sim::load_pack_state("pack.state", &error);
  ASSERT_TRUE(second) << error;
  EXPECT_EQ(second->cell[1].capacity_factor, first->cell[1].capacity_factor);
  // Only the file itself: no temporary copy was left behind.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator("."))
    files += e.path().filename().string().rfind(".zel-", 0) == 0;
  EXPECT_EQ(files, 0);
}

TEST_F(PackStateProgramTest, AStateFileOfAnotherPackIsRefusedAtTheStart) {
  sim::PackState other;
  other.chemistry = sim::Chemistry::nicd;
  other.cells = 2;
  other.rated_capacity_mah = 600;
  other.cell.resize(2);
  std::string error;
  ASSERT_TRUE(sim::save_pack_state("pack.state", other, &error)) << error;
  const std::string before = [] {
    std::ifstream in("pack.state");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }();
  EXPECT_EQ(charge_for("1m", "t.csv"), EXIT_USAGE);
  // The refused file stays as it was.
  std::ifstream in("pack.state");
  std::stringstream now;
  now << in.rdbuf();
  EXPECT_EQ(now.str(), before);
  std::ofstream("pack.state") << "chemistry = nimh\ncells = four\n";
  EXPECT_EQ(charge_for("1m", "t.csv"), EXIT_USAGE);
}

}  // namespace
}  // namespace zel
