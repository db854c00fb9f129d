// The graph without a dialogue: the range a choice gives, and what goes
// wrong.
#include "analysis/graph_plot_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

#include "reader_fixture.h"

namespace zel {
namespace {

using test::ProgramRun;
using test::run_zel;

using test::contains;
using test::results_header;
using test::write_whole;

constexpr std::int32_t NONE = RANGE_START_NONE;

class RangeChoiceTest : public test::ReaderTest {};

TEST_F(RangeChoiceTest, AnswersGiveTheDialoguesRanges) {
  // The dialogue's own cases (the range selection tests), answered here.
  struct Case {
    RangeChoice choice;
    std::array<std::int32_t, 4> ranges;
    std::int64_t readings;
  } cases[] = {
      {{2, 2, 'a', false, false}, {260, 360, 270, 380}, 13},
      {{2, 2, 'a', true, false}, {260, 380, 270, 400}, 15},
      {{2, 2, 'B', true, false}, {260, 460, 270, 470}, 22},
      {{2, 2, 'c', true, false}, {260, 520, 270, 530}, 28},
      {{2, 2, 'c', true, true}, {260, 600, 270, 600}, 34},
      {{2, 2, 'd', true, false}, {380, 460, 400, 470}, 10},
      {{2, 2, 'e', true, false}, {380, 520, 400, 530}, 16},
      {{2, 1, 'c', true, false}, {0, 260, 0, 270}, 28},
      {{2, 0, 'a', false, true}, {0, 600, 0, 600}, 60},  // all cycles: C, whatever was asked
      {{0, 2, 'a', false, false}, {260, 360, NONE, 0}, 11},
      {{1, 2, 'd', true, false}, {NONE, 0, 400, 470}, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.choice.subcycle) + " cycle " + std::to_string(c.choice.cycle));
    r_ = std::make_unique<ResultsData>();
    open_fixture("TWO_CH.ZEL");
    std::ostringstream& text = capture();
    ASSERT_EQ(read_to_cycles(), READ_GO_ON);
    ASSERT_EQ(select_range(r(), c.choice), READ_GO_ON);
    const auto& ch = r().channels;
    EXPECT_EQ((std::array<std::int32_t, 4>{ch[0].range_start, ch[0].range_end, ch[1].range_start,
                                           ch[1].range_end}),
              c.ranges);
    EXPECT_EQ(r().readings_in_range, c.readings);
    EXPECT_TRUE(ch[0].cycles.empty() && ch[1].cycles.empty());
    // Nothing asked, no report offered.
    EXPECT_FALSE(contains(text.str(), "Enter channel"));
    EXPECT_FALSE(contains(text.str(), "sent to a printer"));
    EXPECT_FALSE(contains(text.str(), "(y/N)"));
  }
}

class PlotCommandTest : public test::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    dir_ = temp_dir();
  }
  int plot(const std::string& results, PlotRequest q) {
    err_.str("");
    return plot_command(results, q, err_);
  }
  PlotRequest to(const std::string& name) {
    PlotRequest q;
    q.out = dir_ + name;
    return q;
  }
  std::string dir_;
  std::ostringstream err_;
};

TEST_F(PlotCommandTest, WhatCannotBeDrawn) {
  // Readings that all share one time.
  write_whole(dir_ + "one.ZEL", results_header({0}) +
                                    "*discharge       1 0 0\n0 1.200\n0 1.210\n0 1.220\n"
                                    "*discharge       0 0 0 cap1.0\n*battery_test 0 0\n");
  write_whole(dir_ + "bad.ZEL", "Zelotron Data File\n\nmodel X\n*battery_test 1 0\n");
  const std::string fixture = test::fixture_path("TWO_CH.ZEL");
  struct Case {
    std::string results;
    PlotRequest request;
    std::string message;
  } cases[] = {
      {dir_ + "none.ZEL", to("a.png"), "*ERROR* file \"" + dir_ + "none.ZEL\" dosn't exist.\n"},
      {dir_ + "one", to("a.svg"), "\nSorry, I can't process a single point.\n"},
      {dir_ + "bad.ZEL", to("a.pdf"), "*ERROR* Corrupt data file.\n"},
      {test::fixture_path("JUNE96.ZEL"), [&] {
         PlotRequest q = to("a.png");
         q.range.selection = 0;
         return q;
       }(), "zel: " + test::fixture_path("JUNE96.ZEL") + " has no channel 1\n"},
      {fixture, [&] {
         PlotRequest q = to("a.ps");
         q.range.cycle = 3;
         return q;
       }(), "zel: " + fixture + " has 2 cycles, not a cycle 3\n"},
      {fixture, to("nowhere/a.pdf"), "zel: cannot write " + dir_ + "nowhere/a.pdf: Output file cannot be created"},
      {fixture, to("a.txt"), "zel: " + dir_ + "a.txt: the graph is written as .png, .svg, .pdf or .ps\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.results + " -> " + c.request.out);
    EXPECT_EQ(plot(c.results, c.request), 1);
    EXPECT_TRUE(err_.str().starts_with(c.message)) << err_.str();
    // No file, finished or not, is left behind.
    EXPECT_FALSE(std::filesystem::exists(c.request.out));
    EXPECT_FALSE(std::filesystem::exists(c.request.out + ".part"));
  }
}

TEST_F(PlotCommandTest, AFailedGraphLeavesTheOldFile) {
  write_whole(dir_ + "one.ZEL", results_header({0}) +
                                    "*discharge       1 0 0\n0 1.200\n0 1.210\n"
                                    "*discharge       0 0 0 cap1.0\n*battery_test 0 0\n");
  write_whole(dir_ + "old.png", "the old picture");
  EXPECT_EQ(plot(dir_ + "one.ZEL", to("old.png")), 1);
  EXPECT_EQ(test::read_whole(dir_ + "old.png"), "the old picture");
  EXPECT_EQ(plot(test::fixture_path("TWO_CH.ZEL"), to("old.png")), 0) << err_.str();
  EXPECT_TRUE(test::read_whole(dir_ + "old.png").starts_with("\x89PNG"));
}

TEST_F(PlotCommandTest, ThePictureTakesOnlyAFilesPlace) {
  const std::string fixture = test::fixture_path("TWO_CH.ZEL");
  ASSERT_EQ(mkfifo((dir_ + "pipe.png").c_str(), 0600), 0);
  std::filesystem::create_directory(dir_ + "folder.svg");
  for (const char* name : {"pipe.png", "folder.svg"}) {
    EXPECT_EQ(plot(fixture, to(name)), 1) << name;
    EXPECT_EQ(err_.str(), "zel: cannot write " + dir_ + name + ": not a regular file\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ + name + ".part"));
  }
  EXPECT_TRUE(std::filesystem::is_fifo(dir_ + "pipe.png"));
  // A link left under the part's name leads nowhere; one under the name
  // itself is replaced, and what it named stays.
  write_whole(dir_ + "victim", "keep");
  std::filesystem::create_symlink(dir_ + "victim", dir_ + "a.png.part");
  std::filesystem::create_symlink(dir_ + "victim", dir_ + "b.png");
  EXPECT_EQ(plot(fixture, to("a.png")), 0) << err_.str();
  EXPECT_EQ(plot(fixture, to("b.png")), 0) << err_.str();
  EXPECT_EQ(test::read_whole(dir_ + "victim"), "keep");
  EXPECT_TRUE(test::read_whole(dir_ + "a.png").starts_with("\x89PNG"));
  EXPECT_FALSE(std::filesystem::is_symlink(dir_ + "b.png"));
}

TEST(PlotFormats, ByTheExtension) {
  EXPECT_EQ(plot_format_for("a.png"), PlotFormat::PNG);
  EXPECT_EQ(plot_format_for("dir.v2/A.PNG"), PlotFormat::PNG);
  EXPECT_EQ(plot_format_for("a.svg"), PlotFormat::SVG);
  EXPECT_EQ(plot_format_for("a.Pdf"), PlotFormat::PDF);
  EXPECT_EQ(plot_format_for("a.ps"), PlotFormat::POSTSCRIPT);
  EXPECT_EQ(plot_format_for("a.eps"), std::nullopt);
  EXPECT_EQ(plot_format_for("png"), std::nullopt);
  EXPECT_EQ(plot_format_for("a.ZEL"), std::nullopt);
}

TEST_F(PlotCommandTest, TheProgramsOptions) {
  const std::string file = "'" + test::fixture_path("TWO_CH.ZEL") + "'";
  ProgramRun drawn = run_zel("--plot '" + dir_ + "g.svg' --channel 2 --cycle 2 --same-scale "
                             "--title 'Zwei Pakete, Größe AA' " + file);
  EXPECT_EQ(drawn.status, 0) << drawn.out;
  EXPECT_EQ(drawn.out, "");
  std::string svg = test::read_whole(dir_ + "g.svg");
  EXPECT_TRUE(svg.starts_with("<?xml")) << svg.substr(0, 100);
  // Texts stay text that can be searched and selected: the title (in
  // UTF-8), the axis words and labels, the notes.
  for (const char* text : {">Zwei Pakete, Größe AA</text>", ">CHAN</text>", ">TWO</text>",
                           ">fn: ", "TWO_CH.ZEL</text>", "min</text>", "V</text>"})
    EXPECT_NE(svg.find(text), std::string::npos) << text;

  ProgramRun missing = run_zel("--plot '" + dir_ + "g.png' '" + dir_ + "none'");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "*ERROR* file \"" + dir_ + "none\" dosn't exist.\n");

  struct Usage {
    std::string args;
    std::string message;
  } usage[] = {
      {"--plot g.png", "zel: --plot needs a results file\n"},
      {"--plot g.gif " + file, "zel: --plot needs a .png, .svg, .pdf or .ps file, not 'g.gif'\n"},
      {"--size 640x480 " + file, "zel: --size goes with --plot\n"},
      {"--plot g.png --size 640 " + file, "zel: --size needs WIDTHxHEIGHT, each 100 to 10000, not '640'\n"},
      {"--plot g.png --size 99x480 " + file, "zel: --size needs WIDTHxHEIGHT, each 100 to 10000, not '99x480'\n"},
      {"--plot g.png --channel 3 " + file, "zel: --channel needs 1, 2 or both, not '3'\n"},
      {"--plot g.png --cycle 0 " + file, "zel: --cycle needs a cycle number or 'all', not '0'\n"},
      {"--plot g.png --subcycle F " + file, "zel: --subcycle needs one of A to E, not 'F'\n"},
      {"--plot g.png --title " + std::string(61, 'x') + " " + file, "zel: --title takes at most 60 characters\n"},
      {"--plot g.png --report " + file, "zel: --report and --plot cannot be used together\n"},
  };
  for (const auto& u : usage) {
    ProgramRun r = run_zel(u.args);
    EXPECT_EQ(r.status, 2) << u.args;
    EXPECT_TRUE(r.out.starts_with(u.message)) << u.args << "\n" << r.out;
  }
  ProgramRun help = run_zel("--help");
  for (const char* option : {"  --plot OUT          ", "  --size WxH          ", "  --channel 1|2|both  ",
                             "  --cycle N|all       ", "  --subcycle A-E      ", "  --recovery          ",
                             "  --trickle           ", "  --same-scale        ", "  --title TEXT        "})
    EXPECT_TRUE(contains(help.out, option)) << option << help.out;
}

}  // namespace
}  // namespace zel
