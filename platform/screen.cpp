#include "platform/screen.h"

#include <algorithm>

#include "platform/cp437.h"

namespace zel {

namespace {
bool on_screen(int col, int row) {
  return col >= 1 && col <= SCREEN_COLS && row >= 1 && row <= SCREEN_ROWS;
}
const Cell BLANK_CELL{};
}  // namespace

Screen::Screen() { clear(); }

const Cell& Screen::at(int col, int row) const {
  if (!on_screen(col, row)) return BLANK_CELL;
  return cells_[row - 1][col - 1];
}

void Screen::put(int col, int row, std::uint8_t ch, std::uint8_t attr) {
  if (!on_screen(col, row)) return;
  Cell& c = cells_[row - 1][col - 1];
  if (c.ch != ch || c.attr != attr) {
    c.ch = ch;
    c.attr = attr;
    ++version_;
  }
}

void Screen::fill(const Rect& r, std::uint8_t attr) {
  for (int row = std::max(r.top, 1); row <= std::min(r.bottom, SCREEN_ROWS); ++row)
    for (int col = std::max(r.left, 1); col <= std::min(r.right, SCREEN_COLS); ++col)
      put(col, row, ' ', attr);
}

void Screen::scroll(const Rect& r, int n, std::uint8_t attr) {
  int h = r.height();
  if (n == 0 || h <= 0) return;
  if (n >= h || -n >= h) {
    fill(r, attr);
    return;
  }
  if (n > 0) {
    for (int row = r.top; row <= r.bottom - n; ++row)
      for (int col = r.left; col <= r.right; ++col) {
        const Cell& from = at(col, row + n);
        put(col, row, from.ch, from.attr);
      }
    fill(Rect{r.left, r.bottom - n + 1, r.right, r.bottom}, attr);
  } else {
    int m = -n;
    for (int row = r.bottom; row >= r.top + m; --row)
      for (int col = r.left; col <= r.right; ++col) {
        const Cell& from = at(col, row - m);
        put(col, row, from.ch, from.attr);
      }
    fill(Rect{r.left, r.top, r.right, r.top + m - 1}, attr);
  }
}

void Screen::set_cursor(int col, int row) {
  col = std::clamp(col, 1, SCREEN_COLS);
  row = std::clamp(row, 1, SCREEN_ROWS);
  if (col != cursor_col_ || row != cursor_row_) {
    cursor_col_ = col;
    cursor_row_ = row;
    ++version_;
  }
}

void Screen::show_cursor(bool on) {
  if (on != cursor_visible_) {
    cursor_visible_ = on;
    ++version_;
  }
}

std::string Screen::row_text(int row) const {
  std::string out;
  for (int col = 1; col <= SCREEN_COLS; ++col) append_utf8(out, cp437_to_unicode(at(col, row).ch));
  return out;
}

std::string Screen::text() const {
  std::string out;
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    std::string line = row_text(row);
    line.erase(line.find_last_not_of(' ') + 1);
    out += line;
    out += '\n';
  }
  return out;
}

void Screen::clear() {
  for (auto& row : cells_) row.fill(Cell{});
  cursor_col_ = cursor_row_ = 1;
  ++version_;
}

}  // namespace zel
