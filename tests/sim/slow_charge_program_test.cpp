// A peak charge at 0.1 C through the whole program: the unit's shared
// source pulses 1.18 A in one tick of six, and the pack must show no drop
// that a delta-peak termination would take for the end of a charge (a slow
// charge ends on its timer), while it is still filled.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "link/line_protocol.h"
#include "profile/profile_file.h"
#include "support/program_run.h"

namespace zel {
namespace {

class SlowChargeProgramTest : public test::ProgramRunTest {
 protected:
  void SetUp() override {
    ProgramRunTest::SetUp();
    reset_line_protocol();
  }
  void TearDown() override {
    reset_line_protocol();
    ProgramRunTest::TearDown();
  }
};

TEST_F(SlowChargeProgramTest, APulsedTenthOfCChargeEndsOnItsTimerNotOnAFalsePeak) {
  BatteryProfile p;
  p.rated_cap = 2000;
  p.cell_type = NIMH;
  p.n_cells = 6;
  p.cell_co_vpc = 1.05f;
  p.iload = 1000;
  p.charge_type = CHARGE_PEAK;
  p.recover_sec = 60;
  p.charge_quick_min = 16 * 60;
  p.charge_stand_min = 1;
  p.isource_quick = 190;
  p.isource_stand = 40;
  p.isource_trick = 20;
  p.delta_peak_v = 0.004f;  // per cell
  p.inflection = 0;
  p.delta_peak_min_sec = 180;
  p.period_charge = 30;
  std::ofstream("slow.bap", std::ios::binary) << profile_text(p);
  std::ofstream("slow.scn") << "[channel 1]\nchemistry = nimh\ncells = 6\ncapacity = 2000\nsoc = 0\n";
  type("b SLOW <Enter> y n slow <Enter> 1 <Enter> y <Enter> x @+17h <Esc> @+1s <Esc> @+1s x @+1s <Esc>");
  test::run_whole_program({"--device", "sim", "--speed", "max", "--scenario", "slow.scn"});
  std::ifstream in("SLOW.ZEL");
  std::string line, quick_end;
  while (std::getline(in, line))
    if (line.rfind("*charge_quick    0 0 ", 0) == 0) quick_end = line;
  ASSERT_FALSE(quick_end.empty());
  std::istringstream rec(quick_end.substr(21));
  long t = 0;
  std::string why;
  rec >> t >> why;
  EXPECT_EQ(why, "to_exit") << quick_end;
  EXPECT_GT(t, 15 * 3600);
}

}  // namespace
}  // namespace zel
