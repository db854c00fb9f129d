// Whole battery tests and charge-only runs through the program's menu, on
// the simulated unit, checked line by line against the results file's
// format and against what the simulated unit really did.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "platform/exit.h"
#include "whole_test_fixture.h"

namespace zel::test {
namespace {

constexpr int RAN_OUT = KEYS_RAN_OUT_STATUS;
constexpr unsigned LOADS_AND_CHARGERS = 0x11FF;

// One row of the simulated unit's trace.
struct TraceRow {
  double t = 0;
  unsigned word = 0;
  double v[2]{}, ma[2]{};
  std::string soc[2];
};

std::vector<TraceRow> read_trace(const std::vector<std::string>& lines) {
  std::vector<TraceRow> rows;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string> f;
    std::stringstream in(lines[i]);
    std::string cell;
    while (std::getline(in, cell, ',')) f.push_back(cell);
    if (f.size() < 11) continue;
    TraceRow r;
    r.t = std::stod(f[0]);
    r.word = static_cast<unsigned>(std::stoul(f[1], nullptr, 16));
    for (int c = 0; c < 2; ++c) {
      r.v[c] = std::stod(f[2 + 5 * c]);
      r.ma[c] = std::stod(f[3 + 5 * c]);
      r.soc[c] = f[4 + 5 * c];
    }
    rows.push_back(r);
  }
  return rows;
}

// The mean battery current of channel c over the rows from t0 to t1.
double mean_ma(const std::vector<TraceRow>& rows, int c, double t0, double t1) {
  double sum = 0;
  int n = 0;
  for (const auto& r : rows)
    if (r.t >= t0 && r.t <= t1) {
      sum += r.ma[c];
      ++n;
    }
  return n ? sum / n : 0;
}

// The time of the first record line of a kind ("*discharge       0 ").
double record_time(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const auto& l : lines)
    if (l.rfind(prefix, 0) == 0) {
      std::istringstream in(l.substr(prefix.size()));
      int channel = 0;
      double t = 0;
      in >> channel >> t;
      return t;
    }
  return -1;
}

class WholeTestProgramTest : public WholeTestRun {};

TEST_F(WholeTestProgramTest, OneChannelRunsItsCycleAndTricklesUntilEsc) {
  ASSERT_EQ(run("b ONE <Enter> y n fast <Enter> <Enter> y \"one channel\" <Enter> x "
                "@+40m <Esc> @+1s <Esc> @+1s x @+1s <Esc>",
                {"--sim-trace", "trace.csv"}),
            EXIT_OK);
  const auto lines = lines_of("ONE.ZEL");
  EXPECT_EQ(check_results_format(lines, 1), "");
  const std::vector<std::string> header(lines.begin(), lines.begin() + 17);
  EXPECT_EQ(header, (std::vector<std::string>{
                        "Zelotron Data File", "", "identification 030",
                        "model VEREVI by Quorvex Technologies Inc.", "desc one channel", "channel 0 1",
                        "cut_off_voltage 0 1.000V/cell", "n_cells 0 4", "I_load 0 1000.000mA",
                        header[9], header[10], header[11], header[12], "charge_type 0 CC",
                        "bp_fn 0 fast.bap", "bp_desc 0 4 cell 300mAh NiMH, fast", "serial_number 4711"}));
  EXPECT_EQ(record_kinds(lines),
            (std::vector<std::string>{"*battery_test 1", "*discharge 1", "*discharge 0", "*charge_quick 1",
                                      "*charge_quick 0", "*charge_standard 1", "*charge_standard 0",
                                      "*charge_trickle 1", "*charge_trickle 0", "*battery_test 0"}));
  // What the unit did: 1 A out during the discharge, 600 mA in (on
  // average: the chargers share their source in time) during the quick
  // charge, nothing on channel 2, everything off at the end.
  const auto rows = read_trace(lines_of("trace.csv"));
  ASSERT_GT(rows.size(), 2400u);
  const double dis_end = record_time(lines, "*discharge       0 ");
  const double quick_start = record_time(lines, "*charge_quick    1 ");
  const double quick_end = record_time(lines, "*charge_quick    0 ");
  ASSERT_GT(dis_end, 20);
  EXPECT_NEAR(mean_ma(rows, 0, 5, dis_end - 5), -1000, 60);
  EXPECT_NEAR(mean_ma(rows, 0, quick_start + 10, quick_end - 10), 600, 60);
  EXPECT_NEAR(mean_ma(rows, 1, 0, 1e9), 0, 5);
  EXPECT_EQ(rows.back().word & LOADS_AND_CHARGERS, 0u);
  for (std::size_t i = 1; i + 1 < rows.size(); ++i) ASSERT_EQ(rows[i].t, rows[i - 1].t + 1) << i;
}

TEST_F(WholeTestProgramTest, BothChannelsAndTheInterruptedDischargeInTheSummary) {
  EXPECT_EQ(run("b BOTH <Enter> y y fast <Enter> fast <Enter> 2 <Enter> <Enter> y <Enter> x "
                "@+16m <Esc> @+1s <Esc> @+1s"),
            RAN_OUT);
  const auto lines = lines_of("BOTH.ZEL");
  EXPECT_EQ(check_results_format(lines, 2), "");
  EXPECT_EQ(records_of(lines, "*discharge       1 0 ").size(), 2u);
  EXPECT_EQ(records_of(lines, "*discharge       1 1 ").size(), 1u);
  EXPECT_EQ(records_of(lines, "*charge_trickle  1 1 ").size(), 1u);
  EXPECT_EQ(line_before(lines, "*cycle_start"), "ch1 **incomplete discharge; ");
  // The menu waits for a key under the ending's messages.
  const std::string screen = screen_text();
  EXPECT_NE(screen.find("Battery test interrupted with channel 1 still in discharge."), std::string::npos)
      << screen;
  EXPECT_EQ(screen.find("channel 2 still"), std::string::npos);
}

TEST_F(WholeTestProgramTest, TheUnitsSecondChannelAloneIsPositionZeroOnUnitChannelOne) {
  ASSERT_EQ(run("b TWO <Enter> n y fast <Enter> <Enter> y <Enter> x @+10m <Esc> @+1s <Esc> @+1s x "
                "@+1s <Esc>",
                {"--sim-trace", "trace.csv"}),
            EXIT_OK);
  const auto lines = lines_of("TWO.ZEL");
  EXPECT_EQ(check_results_format(lines, 1), "");
  EXPECT_EQ(lines[4], "channel 1 1");
  EXPECT_EQ(records_of(lines, "*discharge       1 1 ").size(), 1u);
  EXPECT_EQ(records_of(lines, "*discharge       1 0 ").size(), 0u);
  const auto rows = read_trace(lines_of("trace.csv"));
  const double dis_end = record_time(lines, "*discharge       0 ");
  EXPECT_NEAR(mean_ma(rows, 1, 5, dis_end - 5), -1000, 60);
  EXPECT_NEAR(mean_ma(rows, 0, 0, 1e9), 0, 5);
}

TEST_F(WholeTestProgramTest, JustChargeStartsInQuickChargeAndStoresNothing) {
  EXPECT_EQ(run("j y n fast <Enter> @+15m <Esc> @+1s <Esc> @+1s", {"--sim-trace", "trace.csv"}), RAN_OUT);
  const std::string screen = screen_text();
  EXPECT_EQ(screen.find("still in discharge"), std::string::npos) << screen;
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator("."))
    files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"fast.bap", "prog", "small.scn", "trace.csv"}));
  // Charged from the first second: 600 mA for the quick charge's 10 min,
  // then 150 mA.
  const auto rows = read_trace(lines_of("trace.csv"));
  ASSERT_FALSE(rows.empty());
  const double start = rows.front().t;
  EXPECT_NEAR(mean_ma(rows, 0, start + 10, start + 590), 600, 60);
  EXPECT_NEAR(mean_ma(rows, 0, start + 620, start + 770), 150, 30);
}

TEST_F(WholeTestProgramTest, NoCyclesTricklesFromTheStart) {
  ASSERT_EQ(run("b ZERO <Enter> y n fast <Enter> 0 <Enter> y <Enter> x @+5m <Esc> @+1s <Esc> @+1s x "
                "@+1s <Esc>"),
            EXIT_OK);
  const auto lines = lines_of("ZERO.ZEL");
  EXPECT_EQ(check_results_format(lines, 1), "");
  EXPECT_EQ(record_kinds(lines), (std::vector<std::string>{"*battery_test 1", "*charge_trickle 1",
                                                           "*charge_trickle 0", "*battery_test 0"}));
  // No discharge, so no summary; no reading lines while only trickling.
  EXPECT_EQ(line_before(lines, "*cycle_start"), "");
  EXPECT_TRUE(records_of(lines, "1").empty() && records_of(lines, "2").empty());
}

TEST_F(WholeTestProgramTest, TheTraceFollowsOnlyTheSimulatedUnit) {
  EXPECT_EQ(run_whole_program({"--device", "/dev/ttyS0", "--sim-trace", "t.csv"}), EXIT_USAGE);
  EXPECT_FALSE(std::filesystem::exists("t.csv"));
}

}  // namespace
}  // namespace zel::test
