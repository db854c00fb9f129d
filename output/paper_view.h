// A page bitmap as a printer meets it: rows down the paper, columns across.
// A turned page lies with its left edge along the paper's bottom and its
// top along the paper's left, so paper row r is page column W-1-r and
// paper column c is page row c.
#pragma once

#include <cstddef>
#include <cstdint>

#include "output/indexed_bitmap.h"

namespace zel {

class PaperView {
 public:
  PaperView(const IndexedBitmap& page, bool rotated) : page_(page), rotated_(rotated) {}

  int rows() const { return rotated_ ? page_.width : page_.height; }
  int columns() const { return rotated_ ? page_.height : page_.width; }
  std::uint8_t at(int row, int column) const {
    return rotated_ ? page_.at(page_.width - 1 - row, column) : page_.at(column, row);
  }

 private:
  const IndexedBitmap& page_;
  bool rotated_;
};

}  // namespace zel
