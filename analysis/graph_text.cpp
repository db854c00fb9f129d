#include "analysis/graph_text.h"

#include "platform/exit.h"

namespace zel {

void draw_text(GraphView& v, int x, int y, std::string_view text) {
  const int text_mode = v.text_mode;
  ZEL_ASSERT(text_mode == TEXT_PLAIN || text_mode == TEXT_SHADOWED || text_mode == TEXT_BOLD,
             "GRAPH");
  Graphics& d = v.device();
  d.out_text_xy(x, y, text);
  if (text_mode == TEXT_SHADOWED) {
    d.out_text_xy(x + 1, y + 1, text);
  } else if (text_mode == TEXT_BOLD) {
    d.out_text_xy(x - 1, y, text);
    d.out_text_xy(x + 1, y, text);
    d.out_text_xy(x, y - 1, text);
    d.out_text_xy(x, y + 1, text);
  }
}

bool set_graph_text_style(GraphView& v, int font, int size, int mode) {
  v.text_mode = mode;
  return v.device().set_text_style(font, size);
}

}  // namespace zel
