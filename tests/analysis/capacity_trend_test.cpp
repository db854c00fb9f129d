// The capacity trend: whole simulated tests of one pack read back against
// the capacities their record lines hold, and prepared files for the fit,
// a missing rating, a discharge cut short and files that cannot be read.
#include "analysis/capacity_trend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "analysis/graph_plot_command.h"
#include "link/line_protocol.h"
#include "platform/client_tools.h"
#include "reader_fixture.h"
#include "support/program_run.h"

namespace zel {
namespace {

using test::contains;
using test::read_whole;
using test::write_whole;

// A 4 cell 300 mAh NiMH profile whose cycle fills the pack: 600 mA down
// to 1.0 V a cell, 35 min at 600 mA and 5 min at 60 mA.
constexpr const char* LIFE_PROFILE =
    "VEREVI Battery Profile\n\n[General Description]\ndesc=4 cell 300mAh NiMH, life test\n"
    "rated_cap=300mAh\ncell_type=1\nn_cells=4\nchan=998\nn_combined=1\n\n[Discharge Parameters]\n"
    "cell_co_vpc=1.000000\ncell_fc_vpc=1.350000\nrload=0.000000\niload=600\nperiod_dis=20\n\n"
    "[Charge Parameters]\ncharge_type=0\nrecover_sec=60\ncharge_quick_min=35\ncharge_stand_min=5\n"
    "isource_quick=600\nisource_stand=60\nisource_trick=15\nfloat_charge=1.600000\n"
    "float_trick=1.500000\nperiod_charge=60\ndelta_peak_v=0.000000\ninflection=0\n"
    "delta_peak_min_sec=0\nwrite_extemp=0\nwrite_current=0\n";

std::vector<std::string> lines_of(const std::string& path) {
  std::vector<std::string> out;
  std::istringstream in(read_whole(path));
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The capacities of one channel's discharge and standard-charge records.
std::vector<double> caps(const std::vector<std::string>& lines, const std::string& record) {
  std::vector<double> out;
  for (const auto& l : lines)
    if (l.rfind(record, 0) == 0) out.push_back(std::atof(l.c_str() + l.find(" cap") + 4));
  return out;
}

// The voltage column of the cycle table the test wrote, per cycle.
std::vector<double> table_volts(const std::vector<std::string>& lines) {
  static const std::regex row(R"(\| *\d+\|[^|]*\|[^|]*\|[^|]*\| +([0-9.]+)V \|.*)");
  std::vector<double> out;
  std::smatch m;
  for (const auto& l : lines)
    if (std::regex_match(l, m, row)) out.push_back(std::stod(m[1].str()));
  return out;
}

class TrendTest : public test::ProgramRunTest {
 protected:
  int trend(const std::vector<std::string>& files, const TrendRequest& q) {
    out_.str("");
    err_.str("");
    return trend_command(files, q, out_, err_);
  }
  std::ostringstream out_, err_;
};

// Three tests a month apart of one pack as it ages (a smaller pack, then a
// weak cell), two cycles each; the rows are the records' own capacities.
TEST_F(TrendTest, WholeTestsOfOnePackAsItAges) {
  write_whole("life.bap", LIFE_PROFILE);
  write_whole("ZEL.INI", "[general options]\nwrite2disk_BP=1\n");
  struct Run {
    const char* name;
    const char* pack;
    const char* date;
  } runs[] = {
      {"JAN", "capacity = 300\n", "2026/01/01 09:00:00"},
      {"FEB", "capacity = 260\n", "2026/01/31 09:00:00"},
      {"MAR", "capacity = 300\nweak_cell = 2 0.6\n", "2026/03/02 09:00:00"},
  };
  std::vector<std::string> files;
  for (const Run& run : runs) {
    reset_line_protocol();
    write_whole("pack.scn", std::string("[channel 1]\nchemistry = nimh\ncells = 4\nsoc = 0.5\n") + run.pack);
    type(std::string("b ") + run.name + " <Enter> y n life <Enter> 2 <Enter> y \"pack B\" <Enter> x "
         "@+135m <Esc> @+1s <Esc> @+1s x @+1s <Esc>");
    ASSERT_EQ(test::run_whole_program({"--device", "sim", "--speed", "max", "--scenario", "pack.scn"}), EXIT_OK)
        << run.name;
    const std::string file = std::string(run.name) + ".ZEL";
    // The tests ran seconds apart: the dates a month apart are written in.
    std::string text = read_whole(file);
    text = std::regex_replace(text, std::regex("Battery test date [0-9/: ]+"), std::string("Battery test date ") + run.date);
    write_whole(file, text);
    files.push_back(file);
  }
  reset_line_protocol();

  TrendRequest q;
  q.threshold = 70;
  q.rated = 1000;  // the profile copy's rating wins
  const TrendTable t = read_trend(files, q, err_);
  EXPECT_EQ(err_.str(), "");
  ASSERT_EQ(t.batteries, std::vector<std::string>{"pack B"});
  ASSERT_EQ(t.rows.size(), 6u);
  std::vector<double> percents;
  for (std::size_t f = 0; f < files.size(); ++f) {
    SCOPED_TRACE(files[f]);
    const auto lines = lines_of(files[f]);
    const auto discharged = caps(lines, "*discharge       0 0 ");
    const auto charged = caps(lines, "*charge_standard 0 0 ");
    const auto volts = table_volts(lines);
    ASSERT_EQ(discharged.size(), 2u);
    ASSERT_EQ(volts.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
      const TrendRow& row = t.rows[f * 2 + k];
      EXPECT_EQ(row.file, files[f]);
      EXPECT_EQ(row.cycle, k + 1);
      EXPECT_EQ(row.life, f * 2 + k + 1);
      ASSERT_TRUE(row.capacity && row.percent && row.mean_volts && row.energy);
      EXPECT_NEAR(*row.capacity, discharged[k], 0.0005);
      EXPECT_DOUBLE_EQ(*row.rated, 300);
      EXPECT_NEAR(*row.percent, *row.capacity / 3.0, 1e-9);
      // The readings' mean, against the mean the test itself kept.
      EXPECT_NEAR(*row.mean_volts, volts[k], 0.02);
      EXPECT_NEAR(*row.energy, *row.capacity * *row.mean_volts / 1000, 1e-9);
      EXPECT_TRUE(row.complete);
      EXPECT_EQ(row.result, *row.percent >= 70 ? "PASS" : "FAIL");
      if (k == 0) {
        EXPECT_FALSE(row.charged);
      } else {
        ASSERT_TRUE(row.charged && row.efficiency);
        EXPECT_NEAR(*row.charged, charged[0], 0.0005);
        EXPECT_NEAR(*row.efficiency, *row.capacity / *row.charged * 100, 1e-9);
        percents.push_back(*row.percent);
      }
    }
  }
  // The smaller pack and the weak cell each give less after a full charge;
  // the trend, of those discharges only, falls.
  EXPECT_GT(percents[0], 70);
  EXPECT_LT(percents[1], percents[0]);
  EXPECT_LT(percents[2], percents[0]);
  ASSERT_TRUE(t.fits[0].fitted);
  EXPECT_LT(t.fits[0].slope, 0);
  EXPECT_TRUE(t.fits[0].crossing);

  // The table, the CSV and the graph, each from the same rows.
  q.csv = "trend.csv";
  q.plot.out = "trend.png";
  ASSERT_EQ(trend(files, q), 0) << err_.str();
  const std::string table = out_.str();
  EXPECT_TRUE(table.starts_with("PASS from 70 % of the rated capacity\n\nBattery: pack B, rated 300 mAh\n")) << table;
  EXPECT_TRUE(contains(table, "\n2026/01/01 09:00   1     2 ")) << table;
  EXPECT_TRUE(contains(table, "\nTrend: -")) << table;
  const auto csv = lines_of("trend.csv");
  ASSERT_EQ(csv.size(), 7u);
  EXPECT_EQ(csv[0], "battery,file,test_date,channel,cycle,battery_cycle,discharge_mAh,rated_mAh,"
                    "percent_of_rated,energy_Wh,mean_volts,charge_before_mAh,charge_efficiency_percent,result");
  EXPECT_TRUE(csv[2].starts_with("pack B,JAN.ZEL,2026-01-01 09:00:00,1,2,2,")) << csv[2];
  Rendered png("trend.png");
  ASSERT_TRUE(png.ok());
  int green = 0;
  for (int y = 0; y < png.height(); ++y)
    for (int x = 0; x < png.width(); ++x) green += png.at(x, y) == pc_palette()[2];
  EXPECT_GT(green, 300);

  // A file from a DOS installation (CR LF, Ctrl-Z at the end) reads alike.
  std::string dos;
  for (char c : read_whole("FEB.ZEL")) {
    if (c == '\n') dos += '\r';
    dos += c;
  }
  write_whole("FEB.ZEL", dos + "\x1A");
  q.csv.clear();
  q.plot.out.clear();
  const std::string before = table;
  ASSERT_EQ(trend(files, q), 0) << err_.str();
  EXPECT_EQ(out_.str(), before);
}

// Prepared files: one a month, 95, 90 and 85 % of 300 mAh after a charge,
// the first discharge of each test from whatever charge the pack had.
std::string prepared(const std::string& date, double second_cap, const std::string& extra = "",
                     const std::string& desc = "desc pack C\n") {
  std::string h = test::results_header({0}, desc + extra);
  h = std::regex_replace(h, std::regex("2026/12/22 09:00:00"), date);
  char cap[32];
  std::snprintf(cap, sizeof cap, "%.3f", second_cap);
  return h + "*discharge       1 0 0\n" + test::readings(10, 90, 10, {4.8}) + "*discharge       0 0 100 cap40.000\n" +
         "*charge_quick    1 0 160\n" + test::readings(170, 400, 30, {5.6}) + "*charge_quick    0 0 400 to_exit\n" +
         "*charge_standard 1 0 400\n*charge_standard 0 0 500 cap330.000\n*discharge       1 0 500\n" +
         test::readings(520, 980, 20, {4.7}) + "*discharge       0 0 1000 cap" + cap + "\n*battery_test 0 1000\n";
}

constexpr const char* COPY = "\n*battery_profile 1 0 c.bap\nrated_cap=300mAh\n*battery_profile 0\n\n";

TEST_F(TrendTest, TheFitAndWhereItCrossesTheThreshold) {
  write_whole("a.ZEL", prepared("2026/01/01 00:00:00", 285, COPY));
  write_whole("b.ZEL", prepared("2026/01/31 00:00:00", 270, COPY));
  write_whole("c.ZEL", prepared("2026/03/02 00:00:00", 255, COPY));
  TrendRequest q;
  ASSERT_EQ(trend({"c.ZEL", "a.ZEL", "b.ZEL"}, q), 0) << err_.str();
  // By date whatever the order named; 5 % in 30 days; 80 % 30 days on.
  EXPECT_EQ(out_.str(),
            "PASS from 80 % of the rated capacity\n"
            "\n"
            "Battery: pack C, rated 300 mAh\n"
            "Date              Ch Cycle  Capacity   Rated   Energy   Mean V   Charged   Effic.  Result\n"
            "                                 mAh       %       Wh        V       mAh        %\n"
            "2026/01/01 00:00   1     1      40.0    13.3    0.192    4.800                     FAIL\n"
            "2026/01/01 00:00   1     2     285.0    95.0    1.339    4.700     330.0     86.4  PASS\n"
            "2026/01/31 00:00   1     1      40.0    13.3    0.192    4.800                     FAIL\n"
            "2026/01/31 00:00   1     2     270.0    90.0    1.269    4.700     330.0     81.8  PASS\n"
            "2026/03/02 00:00   1     1      40.0    13.3    0.192    4.800                     FAIL\n"
            "2026/03/02 00:00   1     2     255.0    85.0    1.198    4.700     330.0     77.3  PASS\n"
            "Trend: -5.07 % a month; falls below 80 % about 2026/04/01\n");
  q.by_cycle = true;
  ASSERT_EQ(trend({"a.ZEL", "b.ZEL", "c.ZEL"}, q), 0);
  EXPECT_TRUE(contains(out_.str(), "\nTrend: -2.500 % a cycle; falls below 80 % at about cycle 8\n")) << out_.str();
  q.threshold = 90;
  q.by_cycle = false;
  ASSERT_EQ(trend({"a.ZEL", "b.ZEL", "c.ZEL"}, q), 0);
  EXPECT_TRUE(contains(out_.str(), "\nTrend: -5.07 % a month; fell below 90 % about 2026/01/31\n")) << out_.str();
}

// What cannot be reported is said, and the rest still is.
TEST_F(TrendTest, AMissingRatingACutShortDischargeAndFilesLeftOut) {
  write_whole("rated.ZEL", prepared("2026/01/01 00:00:00", 285, COPY));
  write_whole("bare.ZEL", prepared("2026/02/01 00:00:00", 150, "", ""));
  std::string cut = prepared("2026/03/01 00:00:00", 200, COPY, "desc pack D\n");
  cut.replace(cut.find(" 1000 cap"), 9, " 1000 f_exit  cap");
  write_whole("cut.ZEL", cut);
  write_whole("corrupt.ZEL", "Zelotron Data File\n\nchannel 0 1\n*battery_test 1 0\n");
  const std::vector<std::string> files = {"rated.ZEL", "missing.ZEL", "bare.ZEL", "corrupt.ZEL", "cut.ZEL"};
  TrendRequest q;
  EXPECT_EQ(trend(files, q), 1);
  EXPECT_EQ(err_.str(),
            "zel: missing.ZEL left out: it does not exist\n"
            "zel: bare.ZEL: no rated capacity (no copy of the profile in the file, and no --rated MAH): "
            "no % of rated and no PASS or FAIL for it\n"
            "zel: corrupt.ZEL left out: *ERROR* Corrupt data file.\n");
  const std::string s = out_.str();
  // Batteries by their description, else their profile, in the order met.
  EXPECT_TRUE(contains(s, "\nBattery: pack C, rated 300 mAh\n")) << s;
  EXPECT_TRUE(contains(s, "\nBattery: p1.bap\n")) << s;
  EXPECT_TRUE(contains(s, "\n2026/02/01 00:00   1     2     150.0            0.705    4.700     330.0     45.5\n")) << s;
  EXPECT_TRUE(contains(s, "\n2026/03/01 00:00   1     2     200.0    66.7    0.940    4.700     330.0     60.6  cut short\n"))
      << s;
  // --rated serves where the file has no copy of its profile.
  q.rated = 200;
  EXPECT_EQ(trend({"bare.ZEL"}, q), 0);
  EXPECT_EQ(err_.str(), "");
  EXPECT_TRUE(contains(out_.str(), "     150.0    75.0    0.705    4.700     330.0     45.5  FAIL\n")) << out_.str();
  // Nothing to draw a trend of: said, and status 1.
  q.rated.reset();
  q.plot.out = "none.png";
  EXPECT_EQ(trend({"bare.ZEL"}, q), 1);
  EXPECT_TRUE(contains(err_.str(), "zel: no graph: no test has a rated capacity (give --rated MAH)\n")) << err_.str();
  EXPECT_FALSE(std::filesystem::exists("none.png"));
}

}  // namespace
}  // namespace zel
