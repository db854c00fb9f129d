// The 80 x 25 text screen of a PC: a CP437 code and an attribute byte per
// cell, a hardware cursor, and nothing else. Console streams write into it;
// a renderer shows it. Coordinates are 1-based columns and rows.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zel {

constexpr int SCREEN_COLS = 80;
constexpr int SCREEN_ROWS = 25;
constexpr std::uint8_t NORMAL_ATTR = 0x07;  // light grey on black

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = NORMAL_ATTR;
  bool operator==(const Cell&) const = default;
};

struct Rect {
  int left = 1, top = 1, right = SCREEN_COLS, bottom = SCREEN_ROWS;
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

class Screen {
 public:
  Screen();

  const Cell& at(int col, int row) const;
  void put(int col, int row, std::uint8_t ch, std::uint8_t attr);
  void fill(const Rect& r, std::uint8_t attr);  // blanks
  // Moves the rows of r up (n > 0) or down (n < 0) by |n|, blanking what
  // comes in with attr.
  void scroll(const Rect& r, int n, std::uint8_t attr);

  void set_cursor(int col, int row);
  int cursor_col() const { return cursor_col_; }
  int cursor_row() const { return cursor_row_; }
  void show_cursor(bool on);
  bool cursor_visible() const { return cursor_visible_; }

  // Counts every change, so a renderer knows when there is something new.
  std::uint64_t version() const { return version_; }

  // Row text as UTF-8, all 80 columns.
  std::string row_text(int row) const;
  // The whole screen as UTF-8, one line per row, trailing blanks dropped.
  std::string text() const;
  std::uint8_t attr_at(int col, int row) const { return at(col, row).attr; }

  void clear();

 private:
  std::array<std::array<Cell, SCREEN_COLS>, SCREEN_ROWS> cells_{};
  int cursor_col_ = 1, cursor_row_ = 1;
  bool cursor_visible_ = true;
  std::uint64_t version_ = 1;
};

}  // namespace zel
