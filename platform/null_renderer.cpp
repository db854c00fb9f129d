#include "platform/renderer.h"

#include <algorithm>

namespace zel {

void NullRenderer::show_picture(const Picture& picture) {
  cells_ = cell_view(picture, cols_, rows_);
  showing_ = true;
  ++shown_;
}

void NullRenderer::set_size(int cols, int rows) {
  cols_ = std::max(cols, 1);
  rows_ = std::max(rows, 1);
}

}  // namespace zel
