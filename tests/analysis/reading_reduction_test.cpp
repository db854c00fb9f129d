#include <gtest/gtest.h>

#include "analysis/results_reader.h"
#include "reader_fixture.h"

namespace zel {
namespace {

using test::readings;
using test::results_header;

class ReadingReductionTest : public test::ReaderTest {
 protected:
  // One discharge over `n` readings, one a second, all of them graphed.
  int reduce(const std::string& body) {
    open_text(results_header({0, 1}) + body + "*battery_test 0 999999\n");
    int rc = read_to_range("0 <Enter> <Enter> n");
    return rc != READ_GO_ON ? rc : reduce_readings(r());
  }
  static std::string discharge(int n, std::vector<double> volts = {5.0, 6.0}) {
    return "*discharge       1 0 0\n*discharge       1 1 0\n" + readings(0, n - 1, 1, volts) +
           "*discharge       0 0 " + std::to_string(n - 1) + " cap1.0\n*discharge       0 1 " +
           std::to_string(n - 1) + " cap1.0\n";
  }
};

TEST_F(ReadingReductionTest, BinsOfReadingsGiveAtMostFiveHundredPoints) {
  struct Case {
    int readings, points;
    std::int32_t first_time, last_time;  // the mean time of the first and last bin
  } cases[] = {
      {2, 2, 0, 1},
      {500, 500, 0, 499},
      {1000, 500, 0, 998},  // bins of 2: (0+1)/2, ... (998+999)/2
      {1001, 333, 1, 997},  // bins of 3; the last two readings make no point
  };
  for (const auto& c : cases) {
    r_ = std::make_unique<ResultsData>();
    ASSERT_EQ(reduce(discharge(c.readings)), READ_GO_ON) << c.readings;
    EXPECT_EQ(r().readings_in_range, c.readings);
    EXPECT_EQ(r().num_plot_points, c.points) << c.readings;
    EXPECT_EQ(r().channels[0].points[0].time, c.first_time) << c.readings;
    EXPECT_EQ(r().channels[1].points[c.points - 1].time, c.last_time) << c.readings;
    EXPECT_FLOAT_EQ(r().channels[0].points[c.points - 1].voltage, 5.0f);
    EXPECT_FLOAT_EQ(r().channels[1].points[c.points - 1].voltage, 6.0f);
    if (c.points < NUMBERRECORDS) {
      EXPECT_EQ(r().channels[0].points[c.points].time, -1);
    }
  }
}

TEST_F(ReadingReductionTest, FailedReadingsAddNothing) {
  // Bins of two: channel 2 fails in the first bin, both readings of the
  // second, and one of the third.
  std::string body = "*discharge       1 0 0\n*discharge       1 1 0\n"
                     "0 5.000 -1.000 \n1 4.000 -1.000 \n"
                     "2 4.000 6.500 \n3 -1.000 6.000 \n"
                     "4 3.000 -1.000 \n5 3.500 -1.000 \n";
  body += readings(6, 999, 1, {3.0, 6.0});
  body += "*discharge       0 0 999 cap1.0\n*discharge       0 1 999 cap1.0\n";
  ASSERT_EQ(reduce(body), READ_GO_ON);
  const auto& a = r().channels[0].points;
  const auto& b = r().channels[1].points;
  EXPECT_FLOAT_EQ(a[0].voltage, 4.5f);
  EXPECT_FLOAT_EQ(b[0].voltage, -1.0f);   // no valid reading yet
  EXPECT_FLOAT_EQ(a[1].voltage, 4.0f);    // the -1 is left out of the mean
  EXPECT_FLOAT_EQ(b[1].voltage, 6.25f);
  EXPECT_FLOAT_EQ(a[2].voltage, 3.25f);
  EXPECT_FLOAT_EQ(b[2].voltage, 6.25f);   // nothing valid: the previous point
}

TEST_F(ReadingReductionTest, EachChannelAveragesOnlyInsideItsOwnRange) {
  // Cycle 1 of channel 1 ends at 100, of channel 2 at 200: the range runs to
  // 200, but channel 1 adds nothing after 100.
  std::string body = "*discharge       1 0 0\n*discharge       1 1 0\n" + readings(0, 100, 1, {5.0, 6.0}) +
                     "*discharge       0 0 100 cap1.0\n" + readings(101, 199, 1, {4.0, 6.0}) +
                     "*discharge       0 1 200 cap1.0\n" + readings(200, 210, 1, {4.0, 6.0});
  open_text(results_header({0, 1}) + body);
  ASSERT_EQ(read_to_range("0 <Enter> a n n"), READ_GO_ON);
  ASSERT_EQ(reduce_readings(r()), READ_GO_ON);
  EXPECT_EQ(r().readings_in_range, 201);
  for (int i = 0; i < r().num_plot_points; ++i) {
    EXPECT_FLOAT_EQ(r().channels[0].points[i].voltage, 5.0f) << i;
    EXPECT_FLOAT_EQ(r().channels[1].points[i].voltage, 6.0f) << i;
  }
}

TEST_F(ReadingReductionTest, AReadingLineWithoutAllItsValuesIsACorruptFile) {
  std::string body = discharge(10);
  body.insert(body.find("5 5.000"), "4 5.000\n");
  EXPECT_EQ(reduce(body), READ_CORRUPT);
}

TEST_F(ReadingReductionTest, TheFileChangingUnderTheReader) {
  // The scan counted readings the reduction no longer finds.
  ASSERT_EQ(reduce(discharge(10)), READ_GO_ON);
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {results_header({0, 1}) + readings(0, 3, 1, {5.0, 6.0}), "\n*ERROR* Ran out of data lines!!!"},
      {results_header({0, 1}) + readings(0, 3, 1, {5.0, 6.0}) + "*battery_test 0 3\n",
       "\n*ERROR* Reached end of data before finished reading."},
      {"Zelotron Data File\n", "\n*ERROR* \"*battery_test\" not found.\n"},
  };
  for (const auto& c : cases) {
    test::write_whole(dir_ + "test.ZEL", c.text);
    ASSERT_TRUE(r().file.open(dir_ + "test.ZEL"));
    standard_error_copy().clear();
    EXPECT_EQ(reduce_readings(r()), READ_REPORTED);
    EXPECT_EQ(errors(), c.message);
  }
}

}  // namespace
}  // namespace zel
