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
      // The cell's background is its most common fill colour: lines and
      // texts are drawn over it, never taken for it.
      std::fill(count.begin(), count.end(), 0);
      bool any = false;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
          if (p.kind(x, y) == FILL_PIXEL) ++count[index(x, y)], any = true;
      std::size_t bg = any ? static_cast<std::size_t>(
                                 std::max_element(count.begin(), count.end()) - count.begin())
                           : 0;
      // Dots: every part of the cell with a line, or a fill of another colour.
      unsigned dots = 0;
      std::fill(count.begin(), count.end(), 0);
      for (int dy = 0; dy < 4; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          auto [px0, px1] = span_of(col * 2 + dx, v.cols * 2, bm.width);
          auto [py0, py1] = span_of(row * 4 + dy, v.rows * 4, bm.height);
          bool on = false;
          for (int y = py0; y < py1; ++y)
            for (int x = px0; x < px1; ++x) {
              std::uint8_t k = p.kind(x, y);
              if (k == TEXT_PIXEL || (k == FILL_PIXEL && index(x, y) == bg)) continue;
              ++count[index(x, y)];
              on = true;
            }
          if (on) dots |= braille_dot(dx, dy);
        }
      std::size_t at = static_cast<std::size_t>(row) * v.cols + col;
      PictureCell& cell = v.cells[at];
      cell_bg[at] = static_cast<std::uint8_t>(bg_of[bg]);
      int fg = fg_of[bg];
      if (dots) {
        fg = fg_of[static_cast<std::size_t>(std::max_element(count.begin(), count.end()) -
                                            count.begin())];
        cell.ch = BRAILLE_BLANK + dots;
      }
      cell.attr = static_cast<std::uint8_t>((bg_of[bg] << 4) | fg);
    }

  // Texts at their place: the row of their middle, from the end of their
  // box they are justified to.
  struct Placed {
    int row = 0, col = 0, n = 0;
  };
  const double row_pixels = static_cast<double>(bm.height) / v.rows;
  auto mid_of = [&](const PictureText& t) { return t.box.top + t.box.height / 2.0; };
  std::vector<Placed> at(p.texts.size());
  for (std::size_t i = 0; i < p.texts.size(); ++i) {
    const PictureText& t = p.texts[i];
    Placed& a = at[i];
    a.n = std::min(static_cast<int>(t.text.size()), v.cols);
    a.row = static_cast<int>(std::floor(mid_of(t) / row_pixels));
    switch (t.horiz) {
      case HJustify::LEFT:
        a.col = static_cast<int>(std::floor(static_cast<double>(t.box.left) * v.cols / bm.width));
        break;
      case HJustify::RIGHT:
        a.col = static_cast<int>(std::floor(static_cast<double>(t.box.right()) * v.cols / bm.width)) - a.n + 1;
        break;
      case HJustify::CENTRE:
        a.col = static_cast<int>(
            std::lround((t.box.left + t.box.width / 2.0) * v.cols / bm.width - a.n / 2.0));
        break;
    }
    a.col = std::clamp(a.col, 0, v.cols - a.n);
  }

  // Lines stacked closer than a row (the graph's notes) go on rows of their
  // own, one under the other, as a block: singly they would overwrite each
  // other.
  std::vector<std::size_t> by_top(p.texts.size());
  for (std::size_t i = 0; i < by_top.size(); ++i) by_top[i] = i;
  std::stable_sort(by_top.begin(), by_top.end(), [&](std::size_t a, std::size_t b) {
    return p.texts[a].box.top < p.texts[b].box.top;
  });
  std::vector<std::vector<std::size_t>> stacks;
  std::vector<std::uint8_t> stacked(p.texts.size(), 0);
  for (std::size_t k = 0; k < by_top.size(); ++k) {
    const std::size_t first = by_top[k];
    if (stacked[first] || p.texts[first].horiz != HJustify::LEFT) continue;
    std::vector<std::size_t> stack{first};
    for (std::size_t j = k + 1; j < by_top.size(); ++j) {
      const PictureText& last = p.texts[stack.back()];
      const PictureText& t = p.texts[by_top[j]];
      if (stacked[by_top[j]] || t.horiz != HJustify::LEFT || std::abs(t.box.left - last.box.left) > 1) continue;
      const int step = t.box.top - last.box.top;
      if (step > row_pixels) break;
      if (step > 0) stack.push_back(by_top[j]);
    }
    if (stack.size() < 2) continue;
    for (std::size_t i : stack) stacked[i] = 1;
    stacks.push_back(std::move(stack));
  }

  std::vector<std::uint8_t> taken(v.cells.size(), 0);
  auto free_at = [&](const Placed& a, int r) {
    if (r < 0 || r >= v.rows) return false;
    for (int k = 0; k < a.n; ++k)
      if (taken[static_cast<std::size_t>(r) * v.cols + a.col + k]) return false;
    return true;
  };
  auto put = [&](std::size_t i, int row) {
    const PictureText& t = p.texts[i];
    const Placed& a = at[i];
    int colour = t.colour >= 0 && static_cast<std::size_t>(t.colour) < fg_of.size() ? fg_of[t.colour] : 15;
    for (int k = 0; k < a.n; ++k) {
      std::size_t c = static_cast<std::size_t>(row) * v.cols + a.col + k;
      v.cells[c].ch = cp437_to_unicode(static_cast<std::uint8_t>(t.text[static_cast<std::size_t>(k)]));
      v.cells[c].attr = static_cast<std::uint8_t>((cell_bg[c] << 4) | colour);
      taken[c] = 1;
    }
  };

  // Single texts first, from the bottom up so that lines close together
  // keep their order: one that would cover another moves up a row or two,
  // or down where the top is reached.
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < p.texts.size(); ++i)
    if (!stacked[i] && at[i].n > 0) order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return mid_of(p.texts[a]) > mid_of(p.texts[b]);
  });
  for (std::size_t i : order) {
    int row = at[i].row;
    if (row < 0 || row >= v.rows) continue;
    for (int r : {row, row - 1, row - 2, row + 1, row + 2})
      if (free_at(at[i], r)) {
        row = r;
        break;
      }
    put(i, row);
  }

  // Then each block, on the free rows nearest to where it was drawn.
  for (const auto& stack : stacks) {
    const int n = static_cast<int>(stack.size());
    if (n > v.rows) continue;
    const double centre = (mid_of(p.texts[stack.front()]) + mid_of(p.texts[stack.back()])) / 2 / row_pixels;
    const int ideal = std::clamp(static_cast<int>(std::lround(centre - n / 2.0)), 0, v.rows - n);
    int start = ideal;
    for (int d = 0; d < v.rows; ++d) {
      bool found = false;
      for (int s : {ideal - d, ideal + d}) {
        if (s < 0 || s + n > v.rows) continue;
        bool all = true;
        for (int k = 0; k < n && all; ++k) all = at[stack[static_cast<std::size_t>(k)]].n == 0 ||
                                                 free_at(at[stack[static_cast<std::size_t>(k)]], s + k);
        if (all) {
          start = s;
          found = true;
          break;
        }
      }
      if (found) break;
    }
    for (int k = 0; k < n; ++k)
      if (at[stack[static_cast<std::size_t>(k)]].n > 0) put(stack[static_cast<std::size_t>(k)], start + k);
  }
  return v;
}

}  // namespace zel
