/*
 * Runs results files through read_to_cycles and checks the cycles, times, capacities and reading
 * counts left in the record. Apart from one fixture, the files are put together from
 * results_header, readings and cycle, so the expected numbers follow from each test's own text. In
 * a record line the first number switches a phase on (1) or off (0), the second is the channel
 * counted from 0, and the third is the time in seconds.
 */
#include <gtest/gtest.h>

#include "analysis/results_reader.h"
#include "reader_fixture.h"

namespace zel {
namespace {

using test::contains;
using test::cycle;
using test::readings;
using test::results_header;

class ResultsCyclesTest : public test::ReaderTest {};

TEST_F(ResultsCyclesTest, CyclesTimesAndCapacitiesOfBothChannels) {
  open_fixture("TWO_CH.ZEL");
  ASSERT_EQ(read_to_cycles(), READ_GO_ON);
  ASSERT_EQ(r().channels[0].cycle_count, 2);
  ASSERT_EQ(r().channels[1].cycles.size(), 2u);
  const ParsedCycle& c = r().channels[0].cycles[1];
  EXPECT_EQ(c.number, 2);
  EXPECT_EQ(c.discharge_start, 260);
  EXPECT_EQ(c.discharge_end, 360);
  EXPECT_EQ(c.quick_start, 380);
  EXPECT_EQ(c.quick_end, 460);
  EXPECT_EQ(c.standard_start, 460);
  EXPECT_EQ(c.standard_end, 520);
  EXPECT_FLOAT_EQ(c.discharge_capacity, 598.0f);
  EXPECT_FLOAT_EQ(c.charge_capacity, 690.125f);
  EXPECT_EQ(c.discharge_readings, 10);  // 260 .. 350
  EXPECT_EQ(c.quick_readings, 8);
  EXPECT_FLOAT_EQ(r().channels[1].cycles[0].discharge_capacity, 1210.0f);
  // Trickle times are indexed by the on/off digit: [1] is the start, here the end of the last
  // standard charge at 520, and [0] is the end, here that of the test at 600.
  EXPECT_EQ(r().channels[0].trickle_time[1], 520u);
  EXPECT_EQ(r().channels[0].trickle_time[0], 600u);
  EXPECT_EQ(r().channels[0].trickle_readings, 8);
  EXPECT_EQ(r().test_start_time, 0u);
  EXPECT_EQ(r().test_end_time, 600u);
  EXPECT_EQ(r().reading_counter, 60);
}

// The header has channel 0 alone, and no discharge has begun when the line is met. So a charge
// line is refused as coming before a discharge, while the end of a discharge that never started is
// READ_CORRUPT with nothing on standard error.
TEST_F(ResultsCyclesTest, BadRecordLinesStopTheReading) {
  struct Case {
    const char* line;
    int rc;
    const char* message;
  } cases[] = {
      {"*battery_test 7 10", READ_REPORTED, "\n*ERROR* bad battery_test on/off data.\n"},
      {"*discharge       1 2 10", READ_REPORTED, "\n*ERROR* bad discharge channel data.\n"},
      {"*discharge       1 -1 10", READ_REPORTED, "\n*ERROR* bad discharge channel data.\n"},
      {"*discharge       2 0 10", READ_REPORTED, "\n*ERROR* bad discharge on/off data.\n"},
      {"*discharge       0 0 10 cap5.000", READ_CORRUPT, ""},
      {"*charge_quick    3 0 10", READ_REPORTED, "\n*ERROR* bad charge on/off data.\n"},
      {"*charge_quick    1 5 10", READ_REPORTED, "\n*ERROR* bad charge channel data.\n"},
      {"*charge_quick    1 0 10", READ_REPORTED, "\n*ERROR* Charge before discharge -- unable to proceed.\n"},
      {"*charge_standard 0 0 10 cap1.0", READ_REPORTED,
       "\n*ERROR* Charge before discharge -- unable to proceed.\n"},
  };
  for (const auto& c : cases) {
    r_ = std::make_unique<ResultsData>();
    open_text(results_header({0}) + readings(0, 20, 10, {5.0}) + c.line + "\n" +
              readings(30, 40, 10, {5.0}));
    standard_error_copy().clear();
    EXPECT_EQ(read_to_cycles(), c.rc) << c.line;
    EXPECT_EQ(errors(), c.message) << c.line;
  }
}

TEST_F(ResultsCyclesTest, RecordLinesBeforeTheStartAreNotRead) {
  std::string h = results_header({0});
  // After the start line either record would stop the reading, as the table above shows, so going
  // on with one cycle proves that both were skipped.
  h.insert(h.find("*battery_test"), "*discharge       0 0 10 cap5.000\n*charge_quick    1 0 10\n");
  open_text(h + cycle(0, 0, 50, 60, 80, 100));
  ASSERT_EQ(read_to_cycles(), READ_GO_ON);
  EXPECT_EQ(r().channels[0].cycle_count, 1);
}

TEST_F(ResultsCyclesTest, AnUnknownChargeIsReportedAndPassedOver) {
  open_text(results_header({0}) + cycle(0, 0, 50, 60, 80, 100) + "*charge_pulse    1 0 110\n");
  ASSERT_EQ(read_to_cycles(), READ_GO_ON);
  EXPECT_TRUE(contains(screen(), "Bad charge type: *charge_pulse    1 0 110\n"));
}

TEST_F(ResultsCyclesTest, ATestCutShortEndsItsPhasesWithTheLastReading) {
  // No end line, and a torn last line: the power went off in the quick charge.
  open_text(results_header({0}) + "*discharge       1 0 0\n" + readings(0, 90, 10, {5.0}) +
            "*discharge       0 0 100 cap50.000\n*charge_quick    1 0 100\n" +
            readings(100, 150, 10, {5.5}) + "160 5.");
  ASSERT_EQ(read_to_cycles(), READ_GO_ON);
  const ParsedCycle& c = r().channels[0].cycles[0];
  EXPECT_EQ(c.discharge_start, 0);  // a real time of 0 stays
  EXPECT_EQ(c.discharge_end, 100);
  EXPECT_EQ(c.quick_start, 100);
  // The quick charge has no off line, so it ends with the last whole reading, 150; the torn 160
  // does not count. The standard charge never began and gets that same time as start and end.
  EXPECT_EQ(c.quick_end, 150);
  EXPECT_EQ(c.standard_start, 150);
  EXPECT_EQ(c.standard_end, 150);
  EXPECT_EQ(c.quick_readings, 6);
  EXPECT_EQ(r().test_end_time, TEST_TIME_NONE);
}

TEST_F(ResultsCyclesTest, ATestWithoutCyclesTrickles) {
  open_text(results_header({0, 1}) + "*charge_trickle  1 0 0\n*charge_trickle  1 1 0\n" +
            readings(0, 100, 10, {5.4, 5.5}) + "*charge_trickle  0 1 105\n");
  ASSERT_EQ(read_to_cycles(), READ_GO_ON);
  for (const ChannelBlock& b : r().channels) {
    EXPECT_EQ(b.cycle_count, 0);
    EXPECT_EQ(b.trickle_time[1], 0u);
  }
  // Channel 1 has an off line at 105, later than the last reading at 100; channel 0 has none and
  // falls back on that reading.
  EXPECT_EQ(r().channels[1].trickle_time[0], 105u);
  EXPECT_EQ(r().channels[0].trickle_time[0], 100u);  // not ended: the last reading
  EXPECT_EQ(r().channels[0].trickle_readings, 11);
}

TEST_F(ResultsCyclesTest, ProgressDotsEveryThreeHundredLines) {
  // 2 lines of header to 601 lines in all: dots at lines 0, 300 and 600.
  std::string text = results_header({0});
  int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  // The header has 14 lines, so the readings run from 0 to (601 - 14 - 1) * 10 = 5860, which is
  // 587 lines and makes 601 in all.
  text += readings(0, (601 - lines - 1) * 10, 10, {5.0});
  open_text(text);
  ASSERT_EQ(read_to_cycles(), READ_GO_ON);
  EXPECT_TRUE(contains(screen(), "Parsing the test results ...\n")) << screen();
}

TEST_F(ResultsCyclesTest, CyclesBeyondTheCountAreRefused) {
  std::string text = results_header({0});
  // Start lines alone will do, since each opens a new cycle though the one before was not ended.
  // The loop writes MAX_CYCLES + 1 of them; the last is refused and the stored cycles stay.
  for (int i = 0; i <= MAX_CYCLES; ++i) text += "*discharge       1 0 " + std::to_string(i) + "\n";
  open_text(text);
  EXPECT_EQ(read_to_cycles(), READ_REPORTED);
  EXPECT_TRUE(contains(screen(), "Insufficient memory to process the result data.\n65535 cycles successfully created.\n"));
  EXPECT_EQ(r().channels[0].cycle_count, MAX_CYCLES);
}

}  // namespace
}  // namespace zel
