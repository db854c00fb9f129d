#include <gtest/gtest.h>

#include "platform/terminal_cells.h"

namespace zel {
namespace {

TEST(TerminalCellsTest, EveryAttributeGetsItsOwnColoursOrTheirNearestLook) {
  for (int attr = 0; attr < 256; ++attr) {
    auto a = static_cast<std::uint8_t>(attr);
    int fg = attr & 0x0F, bg = (attr >> 4) & 7;
    bool blink = attr & 0x80;

    CellStyle s16 = cell_style(a, ColourDepth::SIXTEEN);
    ASSERT_GE(s16.pair, 0);
    ASSERT_LT(s16.pair, pair_count(ColourDepth::SIXTEEN));
    PairColours c = pair_colours(s16.pair, ColourDepth::SIXTEEN);
    EXPECT_EQ(c.fg, ansi_colour(fg)) << attr;
    EXPECT_EQ(c.bg, ansi_colour(bg)) << attr;
    EXPECT_FALSE(s16.bold);
    EXPECT_EQ(s16.blink, blink);

    CellStyle s8 = cell_style(a, ColourDepth::EIGHT);
    ASSERT_LT(s8.pair, pair_count(ColourDepth::EIGHT));
    c = pair_colours(s8.pair, ColourDepth::EIGHT);
    EXPECT_EQ(c.fg, ansi_colour(fg & 7)) << attr;
    EXPECT_EQ(c.bg, ansi_colour(bg)) << attr;
    EXPECT_EQ(s8.bold, (fg & 8) != 0);  // the bright half
    EXPECT_EQ(s8.blink, blink);
  }
  // The normal attribute is the pair a terminal starts with.
  EXPECT_EQ(cell_style(0x07, ColourDepth::SIXTEEN).pair, 0);
  EXPECT_EQ(cell_style(0x07, ColourDepth::EIGHT).pair, 0);
  // PC blue is ANSI 4, brown ANSI 3, yellow bright 3.
  EXPECT_EQ(ansi_colour(1), 4);
  EXPECT_EQ(ansi_colour(6), 3);
  EXPECT_EQ(ansi_colour(14), 11);
}

TEST(TerminalCellsTest, WithoutColoursInverseAndBrightShowAsReverseAndBold) {
  struct Case {
    std::uint8_t attr;
    bool bold, reverse, blink;
  } cases[] = {
      {0x07, false, false, false}, {0x0F, true, false, false}, {0x70, false, true, false},
      {0x1F, true, false, false},  {0x20, false, true, false}, {0x8E, true, false, true},
  };
  for (const auto& c : cases) {
    CellStyle s = cell_style(c.attr, ColourDepth::NONE);
    EXPECT_EQ(s, (CellStyle{0, c.bold, c.blink, c.reverse})) << int(c.attr);
  }
}

TEST(TerminalCellsTest, ATerminalThatCannotBlinkShowsBlinkingTextBright) {
  // The test screen's message line: blinking light red, and blinking white
  // in monochrome.
  EXPECT_EQ(cell_style(0x8C, ColourDepth::SIXTEEN, false), cell_style(0x0C, ColourDepth::SIXTEEN));
  EXPECT_EQ(cell_style(0x84, ColourDepth::SIXTEEN, false), cell_style(0x0C, ColourDepth::SIXTEEN));
  CellStyle s8 = cell_style(0x84, ColourDepth::EIGHT, false);
  EXPECT_TRUE(s8.bold);
  EXPECT_FALSE(s8.blink);
  EXPECT_EQ(cell_style(0x87, ColourDepth::NONE, false), (CellStyle{0, true, false, false}));
  EXPECT_TRUE(cell_style(0x8C, ColourDepth::SIXTEEN, true).blink);
}

TEST(TerminalCellsTest, StandInsForTerminalsWithoutUnicode) {
  for (int code = 0; code < 256; ++code) {
    char a = ascii_stand_in(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(a >= 0x20 && a < 0x7F) << code;
  }
  // Every single and double line character has a line-drawing letter.
  for (int code = 179; code <= 218; ++code)
    EXPECT_NE(line_drawing_letter(static_cast<std::uint8_t>(code)), 0) << code;
  EXPECT_EQ(line_drawing_letter('A'), 0);
  struct Case {
    std::uint8_t code;
    char letter, ascii;
  } cases[] = {
      {196, 'q', '-'}, {205, 'q', '='}, {179, 'x', '|'}, {186, 'x', '|'}, {218, 'l', '+'},
      {188, 'j', '+'}, {197, 'n', '+'}, {219, '0', '#'}, {177, 'a', '#'}, {248, 'f', 'o'},
      {234, 0, 'O'},   {230, 0, 'u'},   {130, 0, 'e'},   {'A', 0, 'A'},   {0, 0, ' '},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(line_drawing_letter(c.code), c.letter) << int(c.code);
    EXPECT_EQ(ascii_stand_in(c.code), c.ascii) << int(c.code);
  }
}

}  // namespace
}  // namespace zel
