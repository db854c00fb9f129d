// How a screen cell looks on a terminal: the colours and attributes of a PC
// attribute byte, and stand-ins for CP437 characters on a terminal without
// Unicode. Kept apart from curses so it can be checked without a terminal.
#pragma once

#include <cstdint>

namespace zel {

enum class ColourDepth {
  NONE,     // plain, bold and reverse only
  EIGHT,    // 8 colours; the bright half is bold
  SIXTEEN,  // 16 foreground colours
};

// The ANSI colour (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta,
// 6 cyan, 7 white, plus 8 for the bright ones) of a PC colour 0..15.
int ansi_colour(int pc_colour);

struct CellStyle {
  int pair = 0;  // colour pair; 0 is light grey on black
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool operator==(const CellStyle&) const = default;
};

// A terminal that cannot blink shows blinking text bright instead.
CellStyle cell_style(std::uint8_t attr, ColourDepth depth, bool can_blink = true);

// The colour pairs cell_style uses: 1 .. pair_count - 1 (pair 0 is fixed).
int pair_count(ColourDepth depth);
struct PairColours {
  int fg, bg;  // ANSI colours
};
PairColours pair_colours(int pair, ColourDepth depth);

// The VT100 line-drawing letter ('q' horizontal line, 'x' vertical, 'l' top
// left corner, ...) for a CP437 line, block or symbol character, or 0.
char line_drawing_letter(std::uint8_t code);
// A printable ASCII character that looks closest, '?' when none does.
char ascii_stand_in(std::uint8_t code);

}  // namespace zel
