/*
 * Checks how read_results_header turns header lines into fields of the record, and the list of
 * parameters it writes to the console. Bad input falls into three groups: a version it does not
 * take is reported and refused, a channel or range outside the unit makes the file corrupt, and
 * other odd lines leave their fields as they were. Extra lines given to results_header come after
 * its own channel and serial number lines, so they show whether an earlier value survives.
 */
#include <gtest/gtest.h>

#include "analysis/results_reader.h"
#include "reader_fixture.h"

namespace zel {
namespace {

using test::contains;
using test::results_header;

class ResultsHeaderTest : public test::ReaderTest {};

// With several digits the last is the sub-version, 021 giving 2 and 1, while a lone 3 is version
// 3.0. Version 4 is refused, yet its number is still found in the record.
TEST_F(ResultsHeaderTest, TheVersionDecides) {
  struct Case {
    std::string identification;
    int rc;
    int version, sub_version;
  } cases[] = {
      {"identification 030", READ_GO_ON, 3, 0},
      {"identification 021", READ_GO_ON, 2, 1},
      {"identification 3", READ_GO_ON, 3, 0},
      {"identification 040", READ_REPORTED, 4, 0},
      {"identification", READ_CORRUPT, 0, 0},
      {"identification_v 030", READ_GO_ON, 3, 0},  // the first 14 characters count
      {"", READ_CORRUPT, 0, 0},
  };
  for (const auto& c : cases) {
    r_ = std::make_unique<ResultsData>();
    open_text("Zelotron Data File\n\n" + c.identification + "\nchannel 0 1\n*battery_test 1 0\n");
    standard_error_copy().clear();
    EXPECT_EQ(read_results_header(r()), c.rc) << c.identification;
    EXPECT_EQ(r().version, c.version) << c.identification;
    EXPECT_EQ(r().sub_version, c.sub_version) << c.identification;
    // Both sides must agree: the message is there when the version is refused, and absent in the
    // accepted and corrupt cases alike.
    EXPECT_EQ(errors() == "Wrong version in test results file, unable to proceed.\n",
              c.rc == READ_REPORTED)
        << c.identification;
  }
}

// The unit has channels 0 and 1, and 2 is already too high as a channel or as a range index. One
// such line is enough to fail, though the rest of the header is valid.
TEST_F(ResultsHeaderTest, AChannelOrRangeTheUnitLacksIsACorruptFile) {
  for (const char* line : {"channel 2 1", "channel -1 1", "channel x 1", "cut_off_voltage 7 1.0V/cell",
                           "n_cells 2 4", "I_load 3 100.000mA", "R_load 2 1.0", "charge_type 2 PK",
                           "bp_fn 9 a.bap", "bp_desc 2 x", "combined 2 0", "q_current 0 2 0.1mA",
                           "q_current 2 0 0.1mA", "range_v 0 -1 5.000V"}) {
    r_ = std::make_unique<ResultsData>();
    open_text(results_header({0}, std::string(line) + "\n"));
    EXPECT_EQ(read_results_header(r()), READ_CORRUPT) << line;
  }
}

TEST_F(ResultsHeaderTest, EveryFieldOfTheHeader) {
  open_fixture("TWO_CH.ZEL");
  ASSERT_EQ(read_results_header(r()), READ_GO_ON);
  EXPECT_EQ(r().model, "VEREVI by Quorvex Technologies Inc.");
  EXPECT_EQ(r().description, "Two NiMH packs, June");
  EXPECT_EQ(r().serial_number, 1234);
  EXPECT_EQ(r().test_date, "1996/03/05 10:20:30");
  const ChannelBlock& a = r().channels[0];
  const ChannelBlock& b = r().channels[1];
  EXPECT_EQ(a.present, 1);
  EXPECT_EQ(b.present, 1);
  EXPECT_FLOAT_EQ(a.cutoff, 1.0f);
  EXPECT_FLOAT_EQ(b.cutoff, 0.9f);
  EXPECT_EQ(a.n_cells, 4);
  EXPECT_EQ(b.n_cells, 6);
  EXPECT_FLOAT_EQ(a.cc_load, 500.0f);
  EXPECT_FLOAT_EQ(b.r_load, 2.5f);
  EXPECT_FLOAT_EQ(b.full_scale[1], 20.0f);
  EXPECT_FLOAT_EQ(a.q_current[1], 0.48f);
  EXPECT_EQ(a.charge_type, "PK");
  EXPECT_EQ(b.charge_type, "CC");
  EXPECT_EQ(a.profile_name, "aa4.bap");
  // The comment is what follows the channel number, leading blank included, so an empty one comes
  // out as a single blank.
  EXPECT_EQ(a.profile_comment, " AA NiMH 2000 mAh");
  EXPECT_EQ(b.profile_comment, " ");
  EXPECT_EQ(a.combined, NEITHER);
  EXPECT_EQ(r().additional[0].name, "temperature");
  EXPECT_EQ(r().additional[0].code, 128);
  EXPECT_EQ(r().additional[1].name, "current");
  EXPECT_EQ(r().additional[1].code, 1);
  EXPECT_EQ(r().positions, (std::vector<std::uint16_t>{0, 1}));
  EXPECT_EQ(r().notes, (std::vector<std::string>{"Test start: 1996/03/05 10:20"}));
}

TEST_F(ResultsHeaderTest, OddLinesLeaveTheirFieldsAlone) {
  open_text(results_header({0}, "n_cells 0 70000\nserial_number 99999999999\nadditional 5 current 0\n"
                                "additional -1 current 0\nadditional 2 temperature\ncombined 0 1\n"
                                "frobnicate 0 1\nchannel 0\n"));
  ASSERT_EQ(read_results_header(r()), READ_GO_ON);
  // 70000 cells and a serial number of eleven digits do not displace the 4 and the 42 read
  // earlier.
  EXPECT_EQ(r().channels[0].n_cells, 4);
  EXPECT_EQ(r().serial_number, 42);
  EXPECT_EQ(r().channels[0].combined, 1);
  // The name comes without its code.
  EXPECT_EQ(r().additional[2].name, "temperature");
  EXPECT_EQ(r().additional[2].code, 0);
  // The entries numbered 5 and -1 must be dropped, not stored in some other slot.
  for (std::size_t k : {0, 1, 3, 4}) EXPECT_EQ(r().additional[k].name, "") << k;
}

TEST_F(ResultsHeaderTest, TheProfileCopyIsPassedOver) {
  open_fixture("JUNE96.ZEL");  // its copy holds "channel 0 1"
  ASSERT_EQ(read_results_header(r()), READ_GO_ON);
  // Had the copy's channel line been read as part of the header, channel 0 would be present here.
  EXPECT_EQ(r().channels[0].present, 0);
  EXPECT_EQ(r().channels[1].present, 1);
  EXPECT_EQ(r().serial_number, 977);
  EXPECT_EQ(r().channels[1].profile_name, "C:\\ZEL\\SUBC6.BAP");
}

TEST_F(ResultsHeaderTest, TheParametersAreListedOnTheConsole) {
  open_fixture("TWO_CH.ZEL");
  ASSERT_EQ(read_results_header(r()), READ_GO_ON);
  std::string s = screen();
  for (const char* line :
       {" Test date/time: 1996/03/05 10:20:30", " Serial Number:  1234",
        " Model:          VEREVI by Quorvex Technologies Inc.", " Channel 1:",
        "   Cut off voltage: 1.00V/cell", "   Constant current load: 500.0mA",
        "   Battery Profile filename: aa4.bap", "   Charge type: PK", "   B.P. comment:  AA NiMH 2000 mAh",
        " Channel 2:", "   Cut off voltage: 0.90V/cell", "   Constant current load: 1000.0mA",
        "   Resistive load: 2.50\u03A9", "   Charge type: CC"})
    EXPECT_TRUE(contains(s, std::string(line) + "\n")) << line << "\n" << s;
  // The path depends on where the sources lie, so just its first 50 characters are compared; a
  // long one may run past the row.
  EXPECT_TRUE(contains(s, " Filename:       " + test::fixture_path("TWO_CH.ZEL").substr(0, 50)));
  // The console never lists the additional channels, nor an empty comment.
  EXPECT_FALSE(contains(s, "Additional"));
  // First and last match being the same means a single listing, that of channel 1, as the comment
  // of channel 2 is blank.
  EXPECT_EQ(s.find("B.P. comment"), s.rfind("B.P. comment"));
}

}  // namespace
}  // namespace zel
