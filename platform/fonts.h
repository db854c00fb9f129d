// The faces behind the drawing interface's fonts, found through fontconfig
// among the Debian font packages (fonts-liberation, fonts-dejavu-core), and
// how a text style maps onto a cairo font matrix. The bitmap font is drawn
// with a monospace face fitted to its 8 x 8 cells.
#pragma once

#include <string>
#include <string_view>

#include <cairo.h>

#include "platform/graphics.h"

namespace zel {

// The face for a font number, kept for the whole run; nullptr when no
// installed font fits, with `detail` saying what was looked for.
cairo_font_face_t* font_face(int font, std::string* detail = nullptr);
// The file behind a font number ("" when none): for messages and tests.
std::string font_file(int font);

// The family of the face behind a font number with its generic fallback,
// as SVG and CSS name it ("'Liberation Serif', serif").
std::string font_family(int font);

// Where a style puts a face: the font matrix's horizontal and vertical
// scale, and the baseline's distance below the top of the text box.
struct FontPlacement {
  double x_scale = 1, y_scale = 1;
  double baseline = 0;
};
FontPlacement font_placement(cairo_font_face_t* face, const TextStyle& style);

// Sets face, matrix and options on cr for the style; false without a face.
// `crisp` turns anti-aliasing off (pictures that stand for a PC screen).
bool select_font(cairo_t* cr, const TextStyle& style, bool crisp);

// The width in pixels of a CP437 text in a style, from the face's advances
// (rounded to whole pixels; when `crisp`, each advance a whole pixel as
// select_font draws it, and crisp_tracking between glyphs); 0 without a
// face.
int measured_text_width(std::string_view text, const TextStyle& style, bool crisp = false);

// In one-bit pixels the narrow face's glyphs touch below this height: the
// small font is drawn in the sans serif face there.
constexpr int CRISP_NARROW_SIZE = 24;
// The style a one-bit raster device draws a style with.
TextStyle crisp_style(const TextStyle& style);
// Below this height neighbours of an outline face touch in one-bit pixels
// (the arm of an r and the bar of a t): such texts get a column more
// between glyphs, the pixels of crisp_tracking.
constexpr int CRISP_TRACKING_SIZE = 32;
int crisp_tracking(const TextStyle& style);

}  // namespace zel
