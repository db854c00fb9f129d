#include "analysis/closing_lines.h"

#include <gtest/gtest.h>

#include <vector>

#include "reader_fixture.h"

namespace zel {
namespace {

TEST(ClosingLines, WhichChannelsALineConcerns) {
  struct Case {
    const char* line;
    bool one, two;
  } cases[] = {
      {"ch1, ch2, **incomplete discharge; ", true, true},
      {"ch2 **A/D errors;", false, true},
      {"ch1 **incomplete discharge; ch2 **A/D errors;", true, true},
      {"Discharge stopped by the user", true, true},  // no channel named
      {"check the leads", true, true},                 // "ch" without a digit
      {"ch12 only", true, false},                      // the name compared over its length
      {"xch2 ch2", true, true},                        // the first "ch" does not count: kept
      {"ch2", false, true},
      {"ch", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(closing_line_for_channel(c.line, "1"), c.one) << c.line;
    EXPECT_EQ(closing_line_for_channel(c.line, "2"), c.two) << c.line;
  }
}

class ClosingLinesFile : public test::PlatformTest {
 protected:
  std::vector<std::string> read(const std::string& text, std::string& end) {
    std::string dir = temp_dir();
    test::write_whole(dir + "c.ZEL", text);
    ResultsReaderFile f;
    EXPECT_TRUE(f.open(dir + "c.ZEL"));
    ResultsLine start;
    EXPECT_TRUE(f.next(start));  // past the test's start line
    std::vector<std::string> lines;
    end = read_closing_lines(f, "", [&](std::string_view l) { lines.emplace_back(l); });
    return lines;
  }
};

TEST_F(ClosingLinesFile, FromTheEndLineToTheNextRecordLine) {
  std::string end;
  EXPECT_EQ(read("*battery_test 1 0\n10 1.0 \n*battery_test 0 20\n\nch1 **incomplete discharge; \n"
                 "total 1234.5mAh\n*cycle_start\nch2 after\n",
                 end),
            (std::vector<std::string>{"ch1 **incomplete discharge; "}));
  EXPECT_EQ(end, "*cycle_start");
  EXPECT_EQ(read("*battery_test 1 0\n10 1.0 \n*battery_test 0 20\n\nlast words\n", end),
            (std::vector<std::string>{"last words"}));
  EXPECT_EQ(end, "");
  // A test cut short has no end line and so no closing lines.
  EXPECT_TRUE(read("*battery_test 1 0\n10 1.0 \n20 1.0 \n", end).empty());
}

}  // namespace
}  // namespace zel
