// A picture as character cells, for terminals that cannot show images:
// lines, markers and fills in Braille dots (each cell 2 x 4 dots), texts as
// text at their place, in the nearest of the 16 PC colours. The view fills
// the grid it is given (the whole terminal).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/picture.h"
#include "platform/screen.h"

namespace zel {

struct PictureCell {
  char32_t ch = U' ';
  std::uint8_t attr = 0x07;  // a PC attribute byte: background 0..7, foreground 0..15
  bool operator==(const PictureCell&) const = default;
};

struct CellPicture {
  int cols = 0, rows = 0;
  std::vector<PictureCell> cells;  // row by row

  // 1-based, like the text screen; a blank outside.
  const PictureCell& at(int col, int row) const;
  std::string row_text(int row) const;  // UTF-8, every column
  std::string text() const;  // one line per row, trailing blanks dropped
};

// The nearest PC colour (0..15, or 0..7 with background_only) to a colour.
int nearest_pc_colour(Rgb c, bool background_only = false);

CellPicture cell_view(const Picture& picture, int cols, int rows);

constexpr char32_t BRAILLE_BLANK = 0x2800;
// The Braille character with dot (col 0..1, row 0..3) set in `dots`.
constexpr unsigned braille_dot(int col, int row) {
  return row < 3 ? 1U << (col * 3 + row) : 1U << (6 + col);
}

}  // namespace zel
