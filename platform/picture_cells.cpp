#include "platform/picture_cells.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/cp437.h"

namespace zel {

namespace {

const PictureCell BLANK{};

// The pixel range [from, to) of part i of n over a length; never empty.
std::pair<int, int> span_of(int i, int n, int length) {
  int from = static_cast<int>(static_cast<long long>(i) * length / n);
  int to = static_cast<int>(static_cast<long long>(i + 1) * length / n);
  from = std::min(from, length - 1);
  return {from, std::max(to, from + 1)};
}

}  // namespace

const PictureCell& CellPicture::at(int col, int row) const {
  if (col < 1 || row < 1 || col > cols || row > rows) return BLANK;
  return cells[static_cast<std::size_t>(row - 1) * cols + (col - 1)];
}

std::string CellPicture::row_text(int row) const {
  std::string out;
  for (int col = 1; col <= cols; ++col) append_utf8(out, at(col, row).ch);
  return out;
}

std::string CellPicture::text() const {
  std::string out;
  for (int row = 1; row <= rows; ++row) {
    std::string line = row_text(row);
    line.erase(line.find_last_not_of(' ') + 1);
    out += line;
    out += '\n';
  }
  return out;
}

int nearest_pc_colour(Rgb c, bool background_only) {
  const Palette& pc = pc_palette();
  int best = 0;
  long best_d = -1;
  int n = background_only ? 8 : 16;
  for (int i = 0; i < n; ++i) {
    long dr = c.r - pc[i].r, dg = c.g - pc[i].g, db = c.b - pc[i].b;
    long d = dr * dr + dg * dg + db * db;
    if (best_d < 0 || d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return best;
}

CellPicture cell_view(const Picture& p, int cols, int rows) {
  CellPicture v;
  v.cols = std::max(cols, 1);
  v.rows = std::max(rows, 1);
  v.cells.assign(static_cast<std::size_t>(v.cols) * v.rows, PictureCell{});
  const IndexedBitmap& bm = p.bitmap;
  if (bm.width <= 0 || bm.height <= 0) return v;

  std::vector<int> fg_of(p.palette.size()), bg_of(p.palette.size());
  for (std::size_t i = 0; i < p.palette.size(); ++i) {
    fg_of[i] = nearest_pc_colour(p.palette[i]);
    bg_of[i] = nearest_pc_colour(p.palette[i], true);
  }
  auto index = [&](int x, int y) { return std::min<std::size_t>(bm.at(x, y), p.palette.size() - 1); };

  std::vector<std::uint8_t> cell_bg(v.cells.size(), 0);
  std::vector<std::size_t> count(p.palette.size());
  for (int row = 0; row < v.rows; ++row)
    for (int col = 0; col < v.cols; ++col) {
      auto [x0, x1] = span_of(col, v.cols, bm.width);
      auto [y0, y1] = span_of(row, v.rows, bm.height);
      // The cell's background is its most common colour; text pixels do
      // not count, the text comes as characters.
      std::fill(count.begin(), count.end(), 0);
      std::size_t bg = index(x0, y0);
      bool any = false;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
          if (!p.text_pixel(x, y)) ++count[index(x, y)], any = true;
      if (any) bg = static_cast<std::size_t>(std::max_element(count.begin(), count.end()) - count.begin());
      // Dots: every part of the cell with something other than background.
      unsigned dots = 0;
      std::fill(count.begin(), count.end(), 0);
      for (int dy = 0; dy < 4; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          auto [px0, px1] = span_of(col * 2 + dx, v.cols * 2, bm.width);
          auto [py0, py1] = span_of(row * 4 + dy, v.rows * 4, bm.height);
          bool on = false;
          for (int y = py0; y < py1; ++y)
            for (int x = px0; x < px1; ++x)
              if (!p.text_pixel(x, y) && index(x, y) != bg) {
                ++count[index(x, y)];
                on = true;
              }
          if (on) dots |= braille_dot(dx, dy);
        }
      PictureCell& cell = v.cells[static_cast<std::size_t>(row) * v.cols + col];
      cell_bg[static_cast<std::size_t>(row) * v.cols + col] = static_cast<std::uint8_t>(bg_of[bg]);
      int fg = fg_of[bg];
      if (dots) {
        count[bg] = 0;
        fg = fg_of[static_cast<std::size_t>(std::max_element(count.begin(), count.end()) - count.begin())];
        cell.ch = BRAILLE_BLANK + dots;
      }
      cell.attr = static_cast<std::uint8_t>((bg_of[bg] << 4) | fg);
    }

  // Texts at their place: the row of their middle, centred on their box;
  // one that would cover another goes a row up or down when there is room.
  std::vector<std::uint8_t> taken(v.cells.size(), 0);
  for (const PictureText& t : p.texts) {
    int n = std::min(static_cast<int>(t.text.size()), v.cols);
    if (n == 0) continue;
    double mid_y = (t.box.top + t.box.height / 2.0) * v.rows / bm.height;
    double mid_x = (t.box.left + t.box.width / 2.0) * v.cols / bm.width;
    int row = static_cast<int>(std::floor(mid_y));
    int col = static_cast<int>(std::lround(mid_x - n / 2.0));
    col = std::clamp(col, 0, v.cols - n);
    if (row < 0 || row >= v.rows) continue;
    auto free_at = [&](int r) {
      if (r < 0 || r >= v.rows) return false;
      for (int i = 0; i < n; ++i)
        if (taken[static_cast<std::size_t>(r) * v.cols + col + i]) return false;
      return true;
    };
    int step = mid_y - row < 0.5 ? -1 : 1;  // the nearer neighbour first
    const int tries[] = {row, row + step, row - step, row + 2 * step, row - 2 * step};
    for (int r : tries)
      if (free_at(r)) {
        row = r;
        break;
      }
    int colour = t.colour >= 0 && static_cast<std::size_t>(t.colour) < fg_of.size() ? fg_of[t.colour] : 15;
    for (int i = 0; i < n; ++i) {
      std::size_t k = static_cast<std::size_t>(row) * v.cols + col + i;
      v.cells[k].ch = cp437_to_unicode(static_cast<std::uint8_t>(t.text[static_cast<std::size_t>(i)]));
      v.cells[k].attr = static_cast<std::uint8_t>((cell_bg[k] << 4) | colour);
      taken[k] = 1;
    }
  }
  return v;
}

}  // namespace zel
