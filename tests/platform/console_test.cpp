#include <gtest/gtest.h>

#include <iomanip>
#include <iostream>

#include "platform/console.h"
#include "support/test_platform.h"

namespace zel {
namespace {

class ConsoleTest : public test::PlatformTest {};

TEST_F(ConsoleTest, WritesWrapAndScrollInsideTheWindow) {
  ConsoleStream s;
  s.window(10, 5, 14, 6);  // 5 wide, 2 high
  s << "abcdefgh";
  EXPECT_EQ(row(5).substr(9), "abcde");
  EXPECT_EQ(row(6).substr(9), "fgh");
  s << "\nxyz";  // scrolls the window up by one
  EXPECT_EQ(row(5).substr(9), "fgh");
  EXPECT_EQ(row(6).substr(9), "xyz");
  EXPECT_EQ(row(4), "");
  EXPECT_EQ(row(7), "");
}

TEST_F(ConsoleTest, StreamsKeepTheirOwnWindowAttributeAndCursor) {
  ConsoleStream a, b;
  a.window(1, 1, 80, 1);
  b.window(1, 24, 80, 24);
  b << set_attr(0x8C) << "status";
  a << set_attr(0x0A) << "title";
  b << " more";
  EXPECT_EQ(row(1), "title");
  EXPECT_EQ(row(24), "status more");
  EXPECT_EQ(platform().screen.attr_at(1, 1), 0x0A);
  EXPECT_EQ(platform().screen.attr_at(1, 24), 0x8C);
  EXPECT_EQ(platform().screen.cursor_row(), 24);
  EXPECT_EQ(platform().screen.cursor_col(), 12);
}

TEST_F(ConsoleTest, StandardOutputWritesAtTheCursorOfTheStreamInUse) {
  ConsoleStream a;
  a.window(1, 10, 80, 12);
  a << set_xy(5, 2) << set_colour(12);
  std::cout << "hello";
  EXPECT_EQ(row(11), "    hello");
  EXPECT_EQ(platform().screen.attr_at(5, 11), 0x0C);
  std::cerr << "err";
  EXPECT_EQ(row(11), "    helloerr");
  EXPECT_EQ(standard_error_copy(), "err");
}

TEST_F(ConsoleTest, IntensityColourAndClearToEndOfLine) {
  con() << set_colour(10) << high_video << "A" << low_video << "B" << norm_video << "C";
  EXPECT_EQ(platform().screen.attr_at(1, 1), 0x0A);
  EXPECT_EQ(platform().screen.attr_at(2, 1), 0x02);
  EXPECT_EQ(platform().screen.attr_at(3, 1), 0x07);
  con() << set_bk(1) << set_colour(15 + 128) << "D";
  EXPECT_EQ(platform().screen.attr_at(4, 1), 0x9F);
  con() << "\rxy" << clr_eol;
  EXPECT_EQ(row(1), "xy");
  EXPECT_EQ(platform().screen.attr_at(5, 1), 0x9F);  // cleared in the current attribute
}

TEST_F(ConsoleTest, ManipulatorsAndControlsFollowConsoleRules) {
  con() << std::setw(5) << 42 << "|" << std::fixed << std::setprecision(2) << 1.5;
  EXPECT_EQ(row(1), "   42|1.50");
  con() << "\rab\bc";
  EXPECT_EQ(row(1).substr(0, 3), "ac ");
  con() << set_xy(81, 1) << "x";  // outside: the cursor stays
  EXPECT_EQ(row(1).substr(0, 3), "acx");
}

TEST_F(ConsoleTest, InsertLineAndScrollDown) {
  ConsoleStream s;
  s.window(1, 3, 80, 6);
  s << "one\ntwo\nthree";
  s << set_xy(1, 1);
  s.buf().insert_line();
  EXPECT_EQ(row(3), "");
  EXPECT_EQ(row(4), "one");
  EXPECT_EQ(row(6), "three");
  s.buf().scroll_window(-1);
  EXPECT_EQ(row(5), "one");
  EXPECT_EQ(row(6), "two");
}

TEST_F(ConsoleTest, BoxCharactersShowAsUnicode) {
  con() << static_cast<char>(201) << static_cast<char>(205) << static_cast<char>(234)
        << static_cast<char>(248);
  EXPECT_EQ(row(1), "╔═Ω°");
}

}  // namespace
}  // namespace zel
