#include "analysis/results_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "analysis/results_reader.h"
#include "reader_fixture.h"

namespace zel {
namespace {

using test::contains;
using test::cycle;
using test::read_whole;
using test::results_header;
using test::write_whole;

class TestReportTest : public test::ReaderTest {
 protected:
  // The fixture copied into the test's folder, read up to the report.
  int report(const std::string& fixture, const std::string& answers, std::string name = "") {
    if (name.empty()) name = fixture;
    write_whole(dir_ + name, read_whole(test::fixture_path(fixture)));
    EXPECT_TRUE(open_results_file(r(), dir_ + name));
    return read_to_range(answers);
  }
};

constexpr const char* TWO_CH_LISTING =
    " Channel 1:\n"
    "   Cut off voltage: 1.00V/cell\n"
    "   Constant current load: 500.0mA\n"
    "   Battery Profile filename: aa4.bap\n"
    "   Charge type: PK\n"
    "   B.P. comment:  AA NiMH 2000 mAh\n"
    " Channel 2:\n"
    "   Cut off voltage: 0.90V/cell\n"
    "   Constant current load: 1000.0mA\n"
    "   Resistive load: 2.50\xEA\n"
    "   Battery Profile filename: sub6.bap\n"
    "   Charge type: CC\n"
    "\nAdditional Channels:\n"
    "   Column number: 1: external temperature, channel : 1.\n"
    "   Column number: 2: current, channel : 2.\n";

constexpr const char* TWO_CH_SUMMARY =
    "\n Cycle results\n"
    " chan cycle   discharge      charge\n"
    "   1     1    612.500mAh   702.250mAh\n"
    "   1     2    598.000mAh   690.125mAh\n"
    "   2     1   1210.000mAh  1320.500mAh\n"
    "   2     2   1188.750mAh  1301.000mAh\n";

TEST_F(TestReportTest, AReportToAFile) {
  ASSERT_EQ(report("TWO_CH.ZEL", "0 <Enter> 2 <Enter> c n y report.txt <Enter>"), READ_GO_ON);
  std::string want = "\n\n\n\n\n Test date/time: 1996/03/05 10:20:30\n Serial Number:  1234\n"
                     " Model:          VEREVI by Quorvex Technologies Inc.\n Filename:       " +
                     dir_ + "TWO_CH.ZEL\n" + TWO_CH_LISTING + TWO_CH_SUMMARY + "\f";
  EXPECT_EQ(read_whole(dir_ + "report.txt"), want);
}

TEST_F(TestReportTest, TheReportOfOneChannel) {
  ASSERT_EQ(report("TWO_CH.ZEL", "2 <Enter> 1 <Enter> c y report.txt <Enter>"), READ_GO_ON);
  std::string text = read_whole(dir_ + "report.txt");
  EXPECT_FALSE(contains(text, " Channel 1:"));
  EXPECT_TRUE(contains(text, " Channel 2:\n   Cut off voltage: 0.90V/cell\n"));
}

TEST_F(TestReportTest, AReportToTheConsoleWaitsForAKey) {
  ASSERT_EQ(report("TWO_CH.ZEL", "0 <Enter> 2 <Enter> c n y con <Enter> x @+1s"), READ_GO_ON);
  EXPECT_EQ(keys().keys_left(), 0u);  // the key that ended the pause
  std::string s = screen();
  EXPECT_TRUE(contains(s, "   2     2   1188.750mAh  1301.000mAh\n")) << s;
  EXPECT_TRUE(contains(s, "   Column number: 2: current, channel : 2.\n")) << s;
  EXPECT_FALSE(contains(s, "\f"));
}

TEST_F(TestReportTest, NoDeviceOrOneThatCannotBeOpened) {
  struct Case {
    const char* answers;
    const char* error;
  } cases[] = {
      {"0 <Enter> 2 <Enter> c n n", ""},
      {"0 <Enter> 2 <Enter> c n y <Esc>", ""},
      {"0 <Enter> 2 <Enter> c n y nul <Enter>", ""},
      {"0 <Enter> 2 <Enter> c n y no/such/folder.txt <Enter>", "\nCouldn't access the printer."},
      // Writing the report over the file being read would lose it.
      {"0 <Enter> 2 <Enter> c n y two_ch.zel <Enter>", "\nCouldn't access the printer."},
  };
  for (const auto& c : cases) {
    r_ = std::make_unique<ResultsData>();
    standard_error_copy().clear();
    EXPECT_EQ(report("TWO_CH.ZEL", c.answers, "two_ch.zel"), READ_GO_ON) << c.answers;
    EXPECT_EQ(errors(), c.error) << c.answers;
    EXPECT_EQ(read_whole(dir_ + "two_ch.zel"), read_whole(test::fixture_path("TWO_CH.ZEL")));
    EXPECT_FALSE(std::filesystem::exists(dir_ + "nul"));
  }
}

TEST_F(TestReportTest, WithoutTheFilesSummaryTheCyclesMakeATable) {
  // A test of channel 1 alone, ended early in its second cycle.
  open_text(results_header({0}) + cycle(0, 0, 100, 120, 200, 260, 612.5, 702.25) +
            "*discharge       1 0 260\n270 5.000 \n");
  std::ostringstream out;
  ASSERT_EQ(read_to_cycles(), READ_GO_ON);
  write_cycle_summary(r(), "", out, true);
  EXPECT_EQ(out.str(),
            "Unable to find cycle summary -- automatic extraction:"
            "\nChannel 1\n"
            " cycle|   Discharge   |   Charge      |\n"
            "  num.|   Capacity    |   Capacity    |\n"
            "    1 |     612.5 mAh |     702.2 mAh |\n"
            "    2 |       0.0 mAh |       0.0 mAh |\n"
            "\nChannel 2\n"
            " cycle|   Discharge   |   Charge      |\n"
            "  num.|   Capacity    |   Capacity    |\n");
}

TEST_F(TestReportTest, AdditionalChannelsOfATestOnTheSecondChannelAlone) {
  // "current" carries the test position 0, which is unit channel 1 ("2").
  ASSERT_EQ(report("JUNE96.ZEL", "<Enter> y out.prn <Enter>"), READ_GO_ON);
  std::string text = read_whole(dir_ + "out.prn");
  EXPECT_TRUE(contains(text, "\nAdditional Channels:\n"
                             "   Column number: 1: current, channel : 2.\n"
                             "   Column number: 2: temperature, channel : 2.\n"))
      << text;
  EXPECT_TRUE(contains(text, "\n CYCLE 1 DISCHARGE 55.6mAh\n\f"));
}

TEST_F(TestReportTest, TheListingOfACombinedChannel) {
  open_text(results_header({0}, "combined 0 1\nR_load 0 1.250\xEA\nI_load 0 0.000mA\n"));
  ASSERT_EQ(read_results_header(r()), READ_GO_ON);
  std::ostringstream out;
  list_test_parameters(r(), out);
  EXPECT_TRUE(contains(out.str(), " Channel 1:\n   This channel is combined with channel 2.\n"
                                  "   Cut off voltage: 1.00V/cell\n   Resistive load: 1.25\xEA\n"
                                  "   Battery Profile filename: p1.bap\n   Charge type: PK\n"))
      << out.str();
}

}  // namespace
}  // namespace zel
