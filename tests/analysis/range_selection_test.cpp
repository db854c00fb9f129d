#include <gtest/gtest.h>

#include "analysis/results_reader.h"
#include "reader_fixture.h"

namespace zel {
namespace {

using test::contains;
using test::cycle;
using test::readings;
using test::results_header;

class RangeSelectionTest : public test::ReaderTest {};

constexpr std::int32_t NONE = RANGE_START_NONE;

TEST_F(RangeSelectionTest, TheSubCycleSetsTheRange) {
  // Channel 1: cycle 2 discharges 260-360, quick 380-460, standard 460-520,
  // trickle to 600. Channel 2: 270-380, 400-470, 470-530, trickle to 600.
  struct Case {
    const char* answers;
    std::array<std::int32_t, 4> ranges;  // start, end of channel 1 and 2
    std::int64_t readings;
    bool trickle_asked;
  } cases[] = {
      {"0 <Enter> 2 <Enter> a n n", {260, 360, 270, 380}, 13, false},
      {"0 <Enter> 2 <Enter> a <Enter> n", {260, 380, 270, 400}, 15, false},
      {"0 <Enter> 2 <Enter> b n", {260, 460, 270, 470}, 22, false},
      {"0 <Enter> 2 <Enter> <Enter> n n", {260, 520, 270, 530}, 28, true},
      {"0 <Enter> 2 <Enter> c y n", {260, 600, 270, 600}, 34, true},
      {"0 <Enter> 2 <Enter> d n", {380, 460, 400, 470}, 10, false},
      {"0 <Enter> 2 <Enter> E <Enter> n", {380, 520, 400, 530}, 16, true},
      {"0 <Enter> 1 <Enter> c n", {0, 260, 0, 270}, 28, false},
      {"0 <Enter> 0 <Enter> y n", {0, 600, 0, 600}, 60, true},
      {"1 <Enter> 2 <Enter> a n n", {260, 360, NONE, 0}, 11, false},
      {"2 <Enter> 2 <Enter> d n", {NONE, 0, 400, 470}, 8, false},
  };
  for (const auto& c : cases) {
    r_ = std::make_unique<ResultsData>();
    open_fixture("TWO_CH.ZEL");
    std::ostringstream& text = capture();
    ASSERT_EQ(read_to_range(c.answers), READ_GO_ON) << c.answers;
    const auto& ch = r().channels;
    EXPECT_EQ((std::array<std::int32_t, 4>{ch[0].range_start, ch[0].range_end, ch[1].range_start,
                                           ch[1].range_end}),
              c.ranges)
        << c.answers;
    EXPECT_EQ(r().range_start, std::min(c.ranges[0], c.ranges[2])) << c.answers;
    EXPECT_EQ(r().range_end, std::max(c.ranges[1], c.ranges[3])) << c.answers;
    EXPECT_EQ(r().readings_in_range, c.readings) << c.answers;
    EXPECT_EQ(contains(text.str(), "\nDo you want trickle charge included in the display? (y/N)"),
              c.trickle_asked)
        << c.answers;
    // The cycle lists are gone once the report is done.
    EXPECT_TRUE(ch[0].cycles.empty() && ch[1].cycles.empty());
  }
}

TEST_F(RangeSelectionTest, ThePromptsAndTheirEchoes) {
  open_fixture("TWO_CH.ZEL");
  std::ostringstream& text = capture();
  ASSERT_EQ(read_to_range("5 <Enter> 0 <Enter> 2 <Enter> x a y n"), READ_GO_ON);
  std::string s = text.str();
  std::string want =
      "\nResults file contains 2 cycles for channel 1"
      "\nResults file contains 2 cycles for channel 2"
      "\nEnter channel to display (0 for both): "
      "\ninvalid channel (choose 0 for both, 1 for channel 1, ...\n"
      "\nEnter channel to display (0 for both): "
      "\nFor both channels choose which cycle to plot (0 for all) "
      "\n\nA: discharge only\nB: discharge and quick charge\n"
      "C: discharge, quick charge and standard charge\nD: quick charge only\n"
      "E: quick charge and standard charge\n Select subcycle(s) to plot: a"
      "\nDo you also want to view the recovery subcycle (Y/n)? y"
      "\nScanning the test results .";
  EXPECT_TRUE(contains(s, want)) << s;
  EXPECT_TRUE(contains(s, "\nDo you want the test parameters and results sent to a printer (y/N)? "));
}

TEST_F(RangeSelectionTest, OneChannelOrOneCycleIsNotAskedFor) {
  open_fixture("JUNE96.ZEL");
  std::ostringstream& text = capture();
  ASSERT_EQ(read_to_range("<Enter> n"), READ_GO_ON);
  EXPECT_FALSE(contains(text.str(), "Enter channel"));
  EXPECT_FALSE(contains(text.str(), "choose which cycle"));
  EXPECT_EQ(r().selection, 1);
  EXPECT_EQ(r().display, (std::array<std::int16_t, 2>{0, 1}));
  EXPECT_EQ(r().range_start, 0);
  EXPECT_EQ(r().range_end, 200);
}

TEST_F(RangeSelectionTest, TheNoteLines) {
  open_fixture("TWO_CH.ZEL");
  ASSERT_EQ(read_to_range("0 <Enter> 2 <Enter> c n n"), READ_GO_ON);
  EXPECT_EQ(r().notes, (std::vector<std::string>{
                           "Test start: 1996/03/05 10:20",
                           "ch1 profile: aa4.bap, ch2 profile: sub6.bap",
                           "ch1 cycle 2: cap. 598, ch2 cycle 2: cap. 1189",
                           "ch2 **A/D errors;",
                           "Two NiMH packs, June",
                       }));
  EXPECT_EQ(r().closing_end_line, "*cycle_start");

  r_ = std::make_unique<ResultsData>();
  open_fixture("TWO_CH.ZEL");
  ASSERT_EQ(read_to_range("1 <Enter> 2 <Enter> c n n"), READ_GO_ON);
  EXPECT_EQ(r().notes[1], "ch1 profile: aa4.bap");
  EXPECT_EQ(r().notes[2], "ch1 cycle 2: cap. 598");
  EXPECT_EQ(r().notes[3], "Two NiMH packs, June");  // the A/D errors were channel 2's

  r_ = std::make_unique<ResultsData>();
  open_fixture("JUNE96.ZEL");
  ASSERT_EQ(read_to_range("<Enter> n"), READ_GO_ON);
  EXPECT_EQ(r().notes[2], "ch2 cycle 1: cap. 55.6");
}

TEST_F(RangeSelectionTest, EscAtEveryQuestionStops) {
  for (const char* answers : {"<Esc>", "0 <Enter> <Esc>", "0 <Enter> 2 <Enter> <Esc>",
                              "0 <Enter> 2 <Enter> a <Esc>", "0 <Enter> 2 <Enter> c <Esc>",
                              "0 <Enter> 2 <Enter> c n <Esc>"}) {
    r_ = std::make_unique<ResultsData>();
    open_fixture("TWO_CH.ZEL");
    EXPECT_EQ(read_to_range(answers), READ_ESC) << answers;
  }
}

TEST_F(RangeSelectionTest, RangesThatCannotBeDrawn) {
  std::string one = "*discharge       1 0 0\n0 5.000 \n*discharge       0 0 5 cap1.0\n*battery_test 0 5\n";
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {results_header({0}) + one, "\nYou need at least 2 readings to graph the results.\n"},
      // Cut short after a discharge start that no reading followed.
      {results_header({0}) + readings(0, 100, 10, {5.0}) + "*discharge       1 0 500\n",
       "\n*ERROR* Ran out of data lines!!!"},
      {results_header({0}).substr(0, results_header({0}).find("*battery_test")),
       "\"*battery_test\" not found.\n"},
  };
  for (const auto& c : cases) {
    r_ = std::make_unique<ResultsData>();
    open_text(c.text);
    standard_error_copy().clear();
    EXPECT_EQ(read_to_range("<Enter> n"), READ_REPORTED) << c.text;
    EXPECT_EQ(errors(), c.message) << c.text;
  }
}

TEST_F(RangeSelectionTest, ATestCutShortIsGraphedToItsLastReading) {
  // Readings stopped before the end of the standard charge (none are kept
  // in trickle), then the power went: no end line.
  std::string c = cycle(0, 0, 100, 120, 200, 300);
  c.erase(c.find("290 5.600"), c.find("*charge_standard 0") - c.find("290 5.600"));
  open_text(results_header({0}) + c + "*charge_trickle  1 0 300\n");
  ASSERT_EQ(read_to_range("<Enter> n"), READ_GO_ON);
  EXPECT_EQ(r().range_end, 300);
  EXPECT_EQ(r().readings_in_range, 29);
  EXPECT_EQ(reduce_readings(r()), READ_GO_ON);
  EXPECT_EQ(r().num_plot_points, 29);
}

TEST_F(RangeSelectionTest, ATestWithoutCyclesShowsItsTrickleCharge) {
  open_text(results_header({0}) + "*charge_trickle  1 0 0\n" + readings(0, 100, 10, {5.4}) +
            "*charge_trickle  0 0 100\n*battery_test 0 100\n");
  std::ostringstream& text = capture();
  ASSERT_EQ(read_to_range("n"), READ_GO_ON);
  EXPECT_FALSE(contains(text.str(), "Select subcycle"));
  EXPECT_EQ(r().range_start, 0);
  EXPECT_EQ(r().range_end, 100);
  EXPECT_EQ(r().readings_in_range, 11);
}

}  // namespace
}  // namespace zel
