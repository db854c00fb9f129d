/*
 * Plays the typing of a file name to open_results and checks which file is opened, under what
 * name, and what the record and the messages hold afterwards. The name argument works both ways:
 * on entry it is the suggestion, on success the name as the disk spells it. Keys are queued with
 * type before the call that reads them. The last test takes a file on through the later steps to
 * the reduced points and the exported text.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "analysis/results_reader.h"
#include "analysis/spreadsheet_export.h"
#include "reader_fixture.h"

namespace zel {
namespace {

using test::contains;
using test::read_whole;
using test::write_whole;

class ResultsOpenTest : public test::ReaderTest {
 protected:
  // The base must run first, as it sets dir_; the copy made there is what a typed name without a
  // folder finds.
  void SetUp() override {
    ReaderTest::SetUp();
    write_whole(dir_ + "JUNE96.ZEL", read_whole(test::fixture_path("JUNE96.ZEL")));
  }
};

TEST_F(ResultsOpenTest, TheTypedNameIsFoundWhateverItsCase) {
  settings_.spreadsheet = 1;
  std::string name;
  type("june96 <Enter>");
  ASSERT_EQ(open_results(r(), name), READ_GO_ON);
  EXPECT_EQ(name, "JUNE96.ZEL");
  EXPECT_EQ(r().file_name, "JUNE96.ZEL");
  EXPECT_EQ(r().spreadsheet, 1);
  EXPECT_EQ(r().notes, (std::vector<std::string>{"fn: JUNE96.ZEL"}));
  EXPECT_TRUE(contains(screen(), "Enter filename (filetype .ZEL assumed)\n"
                                 "(wildcards: ?, *, and ** acceptable): june96\n"));
}

TEST_F(ResultsOpenTest, TheGraphPathIsSuggestedWithoutItsExtension) {
  std::filesystem::create_directory(dir_ + "runs");
  write_whole(dir_ + "runs/test1.zel", read_whole(test::fixture_path("JUNE96.ZEL")));
  std::string name = "runs/test1.zel";
  // Enter accepts the suggestion runs/test1; with .ZEL added it matches test1.zel whatever the
  // case, and name gets the spelling on disk.
  type("<Enter>");
  ASSERT_EQ(open_results(r(), name), READ_GO_ON);
  EXPECT_EQ(name, "runs/test1.zel");
  EXPECT_TRUE(contains(screen(), "acceptable): runs/test1\n"));
}

TEST_F(ResultsOpenTest, AMissingFileIsAskedForAgain) {
  std::string name = "nul";  // what Just Charge leaves: nothing to suggest
  // Both answers are queued at once, because a missing file leads back to the prompt within the
  // same call.
  type("nope <Enter> JUNE96 <Enter>");
  ASSERT_EQ(open_results(r(), name), READ_GO_ON);
  EXPECT_EQ(errors(), "*ERROR* file \"nope.ZEL\" dosn't exist, try again.\n");
  EXPECT_EQ(name, "JUNE96.ZEL");
  EXPECT_TRUE(contains(screen(), "acceptable): nope\n"));
}

TEST_F(ResultsOpenTest, EscGivesUp) {
  std::string name = "JUNE96";
  type("<Esc>");
  EXPECT_EQ(open_results(r(), name), READ_ESC);
  EXPECT_FALSE(r().file.is_open());
  EXPECT_EQ(name, "JUNE96");
}

TEST_F(ResultsOpenTest, AFileFromADosInstallationReadsLikeOurs) {
  // Upper-case name, CR LF line ends and a final Ctrl-Z.
  settings_.spreadsheet = 1;
  std::string name;
  // open_results takes the first Enter; the second one and the n are left for select_range further
  // down.
  type("june96 <Enter> <Enter> n");
  ASSERT_EQ(open_results(r(), name), READ_GO_ON);
  ASSERT_EQ(read_to_cycles(), READ_GO_ON);
  EXPECT_EQ(r().version, 2);
  EXPECT_EQ(r().model, "VEREVI by Quorvex Technologies Inc.");
  EXPECT_EQ(r().channels[1].profile_comment, " SUB-C 6 CELLS");
  EXPECT_EQ(r().test_date, "1996/06/14 08:05:09");
  ASSERT_EQ(select_range(r()), READ_GO_ON);
  ASSERT_EQ(reduce_readings(r()), READ_GO_ON);
  // Eight readings are far below the limit of 500 points, so each has a point to itself and the
  // last keeps its own time, 210.
  EXPECT_EQ(r().num_plot_points, 8);
  EXPECT_EQ(r().channels[1].points[7].time, 210);  // the reading that ended the range
  EXPECT_FLOAT_EQ(r().channels[1].points[7].voltage, 8.3f);
  EXPECT_EQ(r().notes, (std::vector<std::string>{"fn: JUNE96.ZEL", "Test start: 1996/06/14 08:05",
                                                 "ch2 profile: C:\\ZEL\\SUBC6.BAP",
                                                 "ch2 cycle 1: cap. 55.6"}));
  std::string prn = read_whole(dir_ + "JUNE96.PRN");
  EXPECT_EQ(prn.find('\r'), std::string::npos);
  EXPECT_TRUE(contains(prn, "\"time(min)\" \"chan2\" \n0.00; ; 7.900 \n"));
  EXPECT_TRUE(prn.ends_with("\n\"*cycle_start\"\n\" CYCLE 1 DISCHARGE 55.6mAh\"\n\"*cycle_end\"\n"));
}

}  // namespace
}  // namespace zel
