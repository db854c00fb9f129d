// Curves of several files, or of every cycle of one, in one chart: what the
// chart holds, the pictures their clients draw, files left out, the
// terminal, and the command line's new choices.
#include "analysis/overlay_plot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "analysis/graph_plot_command.h"
#include "platform/client_tools.h"
#include "platform/renderer.h"
#include "reader_fixture.h"
#include "support/program_run.h"

namespace zel {
namespace {

using test::contains;
using test::fixture_path;

int count(const Rendered& r, const std::function<bool(Rgb)>& like) {
  int n = 0;
  for (int y = 0; y < r.height(); ++y)
    for (int x = 0; x < r.width(); ++x) n += like(r.at(x, y));
  return n;
}
bool greenish(Rgb c) { return c.g > 120 && c.r < 90 && c.b < 90; }
bool reddish(Rgb c) { return c.r > 120 && c.g < 90 && c.b < 90; }

class OverlayTest : public test::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    dir_ = temp_dir();
    settings = &settings_;
  }
  void TearDown() override {
    settings = nullptr;
    PlatformTest::TearDown();
  }
  Overlay overlay(const std::vector<std::string>& files, const OverlayRequest& q) {
    err_.str("");
    return build_overlay(files, q, err_);
  }
  int plot(const std::vector<std::string>& files, PlotRequest q) {
    err_.str("");
    return plot_command(files, q, err_);
  }
  Settings settings_;
  std::string dir_;
  std::ostringstream err_;
};

// This program's file and one from a DOS installation, channel 2 of each:
// a colour, a marker and a legend line each, drawn back by the PNG decoder
// and Ghostscript.
TEST_F(OverlayTest, TwoFilesDrawnBackByTheirClients) {
  PlotRequest q;
  q.range.selection = 1;
  q.title = "Channel 2, June";
  const std::vector<std::string> files = {fixture_path("TWO_CH.ZEL"), fixture_path("JUNE96.ZEL")};
  OverlayRequest o;
  o.range = q.range;
  const Overlay chart = overlay(files, o);
  ASSERT_EQ(chart.chart.series.size(), 2u);
  EXPECT_EQ(chart.chart.series[0].legend, "1996/03/05 10:20 Two NiMH packs, June: 1210 mAh");
  EXPECT_EQ(chart.chart.series[1].legend, "1996/06/14 08:05 JUNE96.ZEL: 55.6 mAh");
  EXPECT_EQ(chart.chart.notes, std::vector<std::string>{"ch2, cycle 1"});

  q.out = dir_ + "two.png";
  ASSERT_EQ(plot(files, q), 0) << err_.str();
  Rendered png(q.out);
  ASSERT_TRUE(png.ok());
  EXPECT_GT(count(png, greenish), 300);
  EXPECT_GT(count(png, reddish), 300);

  const std::string gs = find_program("gs");
  if (gs.empty()) GTEST_SKIP() << "no Ghostscript here; scripts/setup.sh installs it";
  q.out = dir_ + "two.pdf";
  ASSERT_EQ(plot(files, q), 0) << err_.str();
  const std::string page = dir_ + "page.png";
  ASSERT_EQ(std::system((gs + " -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r60 -sOutputFile='" + page + "' '" +
                         q.out + "' 2>/dev/null").c_str()),
            0);
  Rendered pdf(page);
  ASSERT_TRUE(pdf.ok());
  EXPECT_GT(count(pdf, greenish), 100);
  EXPECT_GT(count(pdf, reddish), 100);
}

// Every cycle of one file, each from the start of its own phase; against
// the charge delivered, the discharges alone with their cutoffs.
TEST_F(OverlayTest, EveryCycleFromItsOwnStartAndAgainstTheChargeDelivered) {
  OverlayRequest q;
  q.range.selection = 0;
  q.range.cycle = 0;
  q.range.subcycle = 'c';
  Overlay o = overlay({fixture_path("TWO_CH.ZEL")}, q);
  ASSERT_EQ(o.chart.series.size(), 2u) << err_.str();
  EXPECT_EQ(o.chart.series[0].legend, "cycle 1: 612 mAh");
  EXPECT_EQ(o.chart.series[1].legend, "cycle 2: 598 mAh");
  EXPECT_EQ(o.chart.notes, std::vector<std::string>{"1996/03/05 10:20 Two NiMH packs, June, ch1"});
  // Cycle 1 runs from 0 to 260 s, cycle 2 from 260 to 520 s.
  for (const ChartSeries& s : o.chart.series) {
    EXPECT_EQ(s.points.front().x, 0);
    EXPECT_EQ(s.points.back().x, 260);
  }
  EXPECT_FLOAT_EQ(o.chart.series[1].points.front().y, 5.4);

  // Channel 1 at its 500 mA load, channel 2 by the current column its test
  // recorded (500 mA, a failed reading adding nothing).
  q.range.selection = 2;
  q.range.cycle = 1;
  q.x = PlotX::Capacity;
  o = overlay({fixture_path("TWO_CH.ZEL")}, q);
  ASSERT_EQ(o.chart.series.size(), 2u);
  EXPECT_EQ(o.chart.x_axis, ChartAxis::MilliampHours);
  EXPECT_NEAR(o.chart.series[0].points.back().x, 500.0 * 100 / 3600, 1e-9);  // the reading at 100 s
  EXPECT_NEAR(o.chart.series[1].points.back().x, (500.0 * 80 + 400.0 * 20) / 3600, 1e-9);
  EXPECT_EQ(o.chart.series[1].points.size(), 11u);  // 0 ... 110 s but the failed one
  ASSERT_EQ(o.chart.lines.size(), 2u);
  EXPECT_EQ(o.chart.lines[0].label, "cutoff 4.00V");  // 1.0 V a cell, 4 cells
  EXPECT_EQ(o.chart.lines[0].series, 0);
  EXPECT_EQ(o.chart.lines[1].label, "cutoff 5.40V");  // 0.9 V a cell, 6 cells
}

// What cannot be drawn is named and left out; the rest is drawn, and the
// status says something was left out.
TEST_F(OverlayTest, FilesLeftOut) {
  test::write_whole(dir_ + "corrupt.ZEL", "Zelotron Data File\n\nchannel 0 1\n*battery_test 1 0\n");
  test::write_whole(dir_ + "short.ZEL", test::results_header({0}) + "*discharge       1 0 0\n0 5.000 \n");
  PlotRequest q;
  q.range.selection = 0;
  q.range.cycle = 2;
  q.out = dir_ + "left.svg";
  const std::vector<std::string> files = {fixture_path("TWO_CH.ZEL"), dir_ + "none.ZEL", dir_ + "corrupt.ZEL",
                                          fixture_path("JUNE96.ZEL"), dir_ + "short.ZEL"};
  EXPECT_EQ(plot(files, q), 1);
  EXPECT_EQ(err_.str(), "zel: " + dir_ + "none.ZEL left out: it does not exist\n"
                        "zel: " + dir_ + "corrupt.ZEL left out: *ERROR* Corrupt data file.\n"
                        "zel: " + fixture_path("JUNE96.ZEL") + " left out: it has no channel 1\n"
                        "zel: " + dir_ + "short.ZEL left out: it has 1 cycle, not a cycle 2\n");
  EXPECT_TRUE(contains(test::read_whole(q.out), "Two NiMH packs, June")) << test::read_whole(q.out).substr(0, 200);
  // Nothing left to draw: no picture.
  q.out = dir_ + "none.svg";
  EXPECT_EQ(plot({dir_ + "corrupt.ZEL"}, q), 1);
  EXPECT_FALSE(std::filesystem::exists(q.out));
}

TEST(CurveReducerTest, AnyNumberOfReadingsKeepsAtMostFiveHundredPoints) {
  for (const std::size_t n : {1, 500, 1000, 1001, 1000000}) {
    CurveReducer c;
    for (std::size_t i = 0; i < n; ++i) c.add(static_cast<double>(i), 2.0 * static_cast<double>(i));
    const auto points = c.points();
    EXPECT_LE(points.size(), static_cast<std::size_t>(NUMBERRECORDS)) << n;
    EXPECT_GE(points.size(), std::min<std::size_t>(n, NUMBERRECORDS / 2)) << n;
    // Averages of a straight line lie on it, from its start to its end.
    for (const ChartPoint& p : points) ASSERT_DOUBLE_EQ(p.y, 2 * p.x) << n;
    EXPECT_LT(points.front().x, static_cast<double>(n) / 400 + 1) << n;
    EXPECT_GT(points.back().x, static_cast<double>(n) * 0.99 - 2) << n;
  }
}

class OverlayProgramTest : public test::ProgramRunTest {};

// --show: the overlay on the terminal, until a key.
TEST_F(OverlayProgramTest, ShownOnTheTerminalUntilAKey) {
  auto* renderer = dynamic_cast<NullRenderer*>(platform().renderer.get());
  ASSERT_NE(renderer, nullptr);
  type("@+1s x");
  EXPECT_EQ(test::run_whole_program({"--show", "--channel", "2", fixture_path("TWO_CH.ZEL"),
                                     fixture_path("JUNE96.ZEL")}),
            EXIT_OK);
  EXPECT_EQ(renderer->pictures_shown(), 1);
  EXPECT_FALSE(renderer->showing_picture());
  EXPECT_TRUE(contains(renderer->cells().text(), "JUNE96.ZEL: 55.6 mAh")) << renderer->cells().text();
  // And the trend.
  type("@+1s x");
  EXPECT_EQ(test::run_whole_program({"--trend", "--show", "--rated", "2000", fixture_path("TWO_CH.ZEL")}), EXIT_OK);
  EXPECT_EQ(renderer->pictures_shown(), 2);
  EXPECT_TRUE(contains(renderer->cells().text(), "PASS from 80%")) << renderer->cells().text();
}

TEST(OverlayOptions, WhatGoesTogether) {
  const std::string file = "'" + fixture_path("TWO_CH.ZEL") + "'";
  struct Usage {
    std::string args, message;
  } usage[] = {
      {file + " " + file, "zel: only one results file can be named ("},
      {"--report " + file + " " + file, "zel: only one results file can be named ("},
      {"--threshold 70 " + file, "zel: --threshold goes with --trend\n"},
      {"--trend --cycle 2 " + file, "zel: --cycle does not go with --trend\n"},
      {"--trend --report " + file, "zel: --report and --trend cannot be used together\n"},
      {"--trend", "zel: --trend needs results files\n"},
      {"--show", "zel: --show needs a results file\n"},
      {"--csv - --show " + file, "zel: --csv and --show cannot be used together\n"},
      {"--x capacity " + file, "zel: --x goes with --plot\n"},
      {"--plot g.png --x charge " + file, "zel: --x needs time or capacity, not 'charge'\n"},
      {"--plot g.png --x capacity --subcycle B " + file,
       "zel: --x capacity draws the discharges: --subcycle A, or none\n"},
      {"--trend --by week " + file, "zel: --by needs date or cycle, not 'week'\n"},
      {"--trend --threshold 0 " + file, "zel: --threshold needs a per cent of the rated capacity from 1 to 200, not '0'\n"},
      {"--trend --rated x " + file, "zel: --rated needs a capacity in mAh from 1 to 1000000, not 'x'\n"},
  };
  for (const auto& u : usage) {
    test::ProgramRun r = test::run_zel(u.args);
    EXPECT_EQ(r.status, 2) << u.args;
    EXPECT_TRUE(r.out.starts_with(u.message)) << u.args << "\n" << r.out;
  }
  // Several files, one of them missing: the others are reported, status 1.
  test::ProgramRun trend = test::run_zel("--trend --rated 2000 --csv - " + file + " /nonexistent/x.ZEL");
  EXPECT_EQ(trend.status, 1);
  EXPECT_TRUE(contains(trend.out, "zel: /nonexistent/x.ZEL left out: it does not exist\n")) << trend.out;
  EXPECT_TRUE(contains(trend.out, "\n\"Two NiMH packs, June ch2\",")) << trend.out;
}

}  // namespace
}  // namespace zel
