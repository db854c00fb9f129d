#include <gtest/gtest.h>

#include <set>

#include "analysis/results_reader.h"
#include "reader_fixture.h"

namespace zel {
namespace {

using test::readings;
using test::results_header;

// Every message a reading step may end with.
const std::set<std::string> MESSAGES = {
    "",
    "Wrong version in test results file, unable to proceed.\n",
    "\n*ERROR* bad battery_test on/off data.\n",
    "\n*ERROR* bad discharge channel data.\n",
    "\n*ERROR* bad discharge on/off data.\n",
    "\n*ERROR* bad charge on/off data.\n",
    "\n*ERROR* bad charge channel data.\n",
    "\n*ERROR* Charge before discharge -- unable to proceed.\n",
    "\"*battery_test\" not found.\n",
    "\n*ERROR* Ran out of data lines!!!",
    "\nYou need at least 2 readings to graph the results.\n",
    "\n*ERROR* \"*battery_test\" not found.\n",
    "\n*ERROR* Reached end of data before finished reading.",
};

class BadInputTest : public test::ReaderTest {
 protected:
  // All five steps, as the graph runs them; the code of the step that stopped.
  int all_steps(const std::string& text) {
    r_ = std::make_unique<ResultsData>();
    open_text(text);
    standard_error_copy().clear();
    keys().parse("0 <Enter> 0 <Enter> c n n n n @+1s", clock().now());
    int rc = READ_GO_ON;
    try {
      rc = read_results_header(r());
      if (rc == READ_GO_ON) rc = read_cycles(r());
      if (rc == READ_GO_ON) rc = select_range(r());
      if (rc == READ_GO_ON) rc = reduce_readings(r());
    } catch (const test::KeysRanOut&) {
      rc = READ_ESC;
    }
    while (keys().keys_left() > 0) platform().keys->read_key();
    return rc;
  }
};

TEST_F(BadInputTest, NoFileEndsInAnythingButAStepsMessage) {
  std::string garbage;
  std::uint32_t seed = 12345;
  for (int i = 0; i < 6000; ++i) {
    seed = seed * 1103515245u + 12345u;
    garbage += static_cast<char>(seed >> 24);
  }
  std::string h = results_header({0, 1});
  std::string body = "*discharge       1 0 0\n*discharge       1 1 0\n";
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"binary garbage", garbage},
      {"garbage after a header", h + garbage},
      {"lines of 10000 characters", h + body + std::string(10000, '7') + "\n" + std::string(10000, ' ') +
                                        "\n" + readings(0, 50, 10, {5.0, 6.0})},
      {"numbers too large for their fields",
       h + body + "99999999999 1e40 -1e40 \n5 nan inf \n" + readings(10, 50, 10, {5.0, 6.0}) +
           "*discharge       0 0 99999999999 cap1e99\n*charge_trickle  1 1 99999999999\n"},
      {"negative channels", h + "*discharge       1 -1 0\n"},
      {"negative times", h + "*discharge       1 0 -50\n" + "-40 5.000 6.000 \n-30 5.000 6.000 \n" +
                             "*discharge       0 0 -20 cap-5\n"},
      {"cycles out of order",
       h + "*discharge       1 0 500\n" + readings(0, 100, 10, {5.0, 6.0}) +
           "*discharge       0 0 100\n*charge_quick    1 0 50\n*charge_quick    0 0 20\n" +
           "*charge_standard 1 0 10\n*charge_standard 0 0 5\n*discharge       1 0 1\n" +
           "200 5.000 6.000 \n150 5.000 6.000 \n120 5.000 6.000 \n"},
      {"a second start line", h + body + readings(0, 50, 10, {5.0, 6.0}) + "*battery_test 1 60\n" +
                                  readings(60, 90, 10, {5.0, 6.0})},
      {"no start line", h.substr(0, h.find("*battery_test"))},
      {"a header that never ends", std::string(200, '\n') + "identification 030\n" + std::string(50000, 'x')},
  };
  for (const auto& c : cases) {
    int rc = all_steps(c.text);
    EXPECT_TRUE(rc == READ_GO_ON || rc == READ_ESC || rc == READ_CORRUPT || rc == READ_REPORTED) << c.what;
    EXPECT_TRUE(MESSAGES.contains(errors())) << c.what << ": " << errors();
    EXPECT_LE(r().num_plot_points, NUMBERRECORDS);
  }
}

}  // namespace
}  // namespace zel
