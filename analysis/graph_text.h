// The graph's text output on a view: the text modes (plain, shadowed, bold)
// and the text style that goes with them.
#pragma once

#include <string_view>

#include "analysis/graph_view.h"

namespace zel {

// Once (plain), at (x, y) and (x+1, y+1) (shadowed), or at (x, y) and its
// four neighbours (bold), in the view's current text mode. Any other mode
// is an internal error.
void draw_text(GraphView& v, int x, int y, std::string_view text);

// Stores the text mode and sets the device's font and size (the bitmap
// font's multiplier, an outline font's pixel height, corrected for the
// pixel shape). False when the device has no such font: the style stays
// as it was and the device's result() tells why.
bool set_graph_text_style(GraphView& v, int font, int size, int mode);

}  // namespace zel
