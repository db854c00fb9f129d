#include "platform/fonts.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include "platform/cp437.h"

namespace zel {

namespace {

// Families in order of preference; the last of each list is fontconfig's
// generic name, taken whatever it resolves to.
struct FaceChoice {
  const char* what;
  std::array<const char*, 3> families;
};

const FaceChoice& choice_for(int font) {
  static const FaceChoice choices[] = {
      {"monospace", {"DejaVu Sans Mono", "Liberation Mono", "monospace"}},
      {"serif", {"Liberation Serif", "DejaVu Serif", "serif"}},
      {"narrow sans", {"Liberation Sans Narrow", "DejaVu Sans Condensed", "sans-serif"}},
      {"sans serif", {"Liberation Sans", "DejaVu Sans", "sans-serif"}},
  };
  return choices[font];
}

struct Face {
  bool looked = false;
  cairo_font_face_t* face = nullptr;
  std::string file;
  std::string family;
};

// Looked up once and kept for the whole run.
struct Faces {
  std::array<Face, 4> by_font;
  ~Faces() {
    for (Face& f : by_font)
      if (f.face) cairo_font_face_destroy(f.face);
    cairo_debug_reset_static_data();
    FcFini();
  }
};

std::array<Face, 4>& faces() {
  static Faces f;
  return f.by_font;
}

std::string family_of(FcPattern* p) {
  FcChar8* s = nullptr;
  if (FcPatternGetString(p, FC_FAMILY, 0, &s) != FcResultMatch || !s) return {};
  return reinterpret_cast<const char*>(s);
}

void look_up(int font, Face& out) {
  out.looked = true;
  if (!FcInit()) return;
  const FaceChoice& c = choice_for(font);
  for (std::size_t i = 0; i < c.families.size(); ++i) {
    const char* family = c.families[i];
    bool generic = i + 1 == c.families.size();
    FcPattern* want = FcPatternCreate();
    FcPatternAddString(want, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(want, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(want, FC_SLANT, FC_SLANT_ROMAN);
    if (font == SMALL_FONT && generic) FcPatternAddInteger(want, FC_WIDTH, FC_WIDTH_CONDENSED);
    FcConfigSubstitute(nullptr, want, FcMatchPattern);
    FcDefaultSubstitute(want);
    FcResult result = FcResultNoMatch;
    FcPattern* got = FcFontMatch(nullptr, want, &result);
    FcPatternDestroy(want);
    if (!got) continue;
    FcChar8* file = nullptr;
    bool has_file = FcPatternGetString(got, FC_FILE, 0, &file) == FcResultMatch && file;
    // fontconfig always offers something; a named family counts only when
    // it is what came back.
    if (has_file && (generic || family_of(got) == family)) {
      out.file = reinterpret_cast<const char*>(file);
      out.family = family_of(got);
      out.face = cairo_ft_font_face_create_for_pattern(got);
      FcPatternDestroy(got);
      if (cairo_font_face_status(out.face) == CAIRO_STATUS_SUCCESS) return;
      cairo_font_face_destroy(out.face);
      out.face = nullptr;
      out.file.clear();
      continue;
    }
    FcPatternDestroy(got);
  }
}

// Extents of a face at unit size, unhinted.
cairo_font_extents_t unit_extents(cairo_font_face_t* face) {
  cairo_matrix_t m, id;
  cairo_matrix_init_scale(&m, 1000, 1000);
  cairo_matrix_init_identity(&id);
  cairo_font_options_t* o = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
  cairo_scaled_font_t* sf = cairo_scaled_font_create(face, &m, &id, o);
  cairo_font_extents_t e{};
  cairo_scaled_font_extents(sf, &e);
  cairo_text_extents_t t{};
  cairo_scaled_font_text_extents(sf, "M", &t);
  cairo_scaled_font_destroy(sf);
  cairo_font_options_destroy(o);
  e.ascent /= 1000;
  e.descent /= 1000;
  e.height /= 1000;
  // The advance of a monospace face: what fills one bitmap cell.
  e.max_x_advance = t.x_advance / 1000;
  return e;
}

cairo_font_options_t* options(const TextStyle& style, bool crisp) {
  cairo_font_options_t* o = cairo_font_options_create();
  // Advances as designed, so that what is measured is what is drawn; in
  // one-bit pixels an outline face's advances are whole pixels, as its
  // hints fit the glyphs to them, so that neighbours keep a blank column
  // between them (measured the same way).
  cairo_font_options_set_hint_metrics(
      o, crisp && style.font != BITMAP_FONT ? CAIRO_HINT_METRICS_ON : CAIRO_HINT_METRICS_OFF);
  if (crisp) {
    cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_FULL);
  } else {
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
  }
  return o;
}

}  // namespace

cairo_font_face_t* font_face(int font, std::string* detail) {
  if (font < BITMAP_FONT || font > SANS_SERIF_FONT) {
    if (detail) *detail = "font number " + std::to_string(font);
    return nullptr;
  }
  Face& f = faces()[static_cast<std::size_t>(font)];
  if (!f.looked) look_up(font, f);
  if (!f.face && detail)
    *detail = std::string("no ") + choice_for(font).what +
              " font installed (fonts-liberation or fonts-dejavu-core)";
  return f.face;
}

std::string font_file(int font) {
  if (!font_face(font)) return {};
  return faces()[static_cast<std::size_t>(font)].file;
}

std::string font_family(int font) {
  static const char* const GENERIC[] = {"monospace", "serif", "sans-serif", "sans-serif"};
  const char* generic = GENERIC[std::clamp(font, BITMAP_FONT, SANS_SERIF_FONT)];
  if (!font_face(font)) return generic;
  const std::string& family = faces()[static_cast<std::size_t>(font)].family;
  return family.empty() ? generic : "'" + family + "', " + generic;
}

FontPlacement font_placement(cairo_font_face_t* face, const TextStyle& style) {
  FontPlacement p;
  cairo_font_extents_t e = unit_extents(face);
  if (style.font == BITMAP_FONT) {
    // One character fills its cell: the advance spans the width, capitals
    // and descenders the height, the baseline a pixel above the bottom.
    double cell = 8.0 * style.size;
    double em = cell / (e.ascent + e.descent) * 1.2;
    p.y_scale = em;
    p.x_scale = e.max_x_advance > 0 ? (cell - style.size) / e.max_x_advance : em;
    p.baseline = cell - std::max(1.0, std::round(e.descent * em * 0.6));
    return p;
  }
  double em = style.size / (e.ascent + e.descent);
  p.y_scale = em;
  p.x_scale = em * style.x_scale;
  p.baseline = e.ascent * em;
  return p;
}

bool select_font(cairo_t* cr, const TextStyle& style, bool crisp) {
  cairo_font_face_t* face = font_face(style.font);
  if (!face) return false;
  FontPlacement p = font_placement(face, style);
  cairo_set_font_face(cr, face);
  cairo_matrix_t m;
  cairo_matrix_init_scale(&m, p.x_scale, p.y_scale);
  cairo_set_font_matrix(cr, &m);
  cairo_font_options_t* o = options(style, crisp);
  cairo_set_font_options(cr, o);
  cairo_font_options_destroy(o);
  return true;
}

TextStyle crisp_style(const TextStyle& style) {
  TextStyle s = style;
  if (s.font == SMALL_FONT && s.size < CRISP_NARROW_SIZE) s.font = SANS_SERIF_FONT;
  return s;
}

int measured_text_width(std::string_view text, const TextStyle& style, bool crisp) {
  if (style.font == BITMAP_FONT) return static_cast<int>(text.size()) * 8 * style.size;
  cairo_font_face_t* face = font_face(style.font);
  if (!face || text.empty()) return 0;
  FontPlacement p = font_placement(face, style);
  cairo_matrix_t m, id;
  cairo_matrix_init_scale(&m, p.x_scale, p.y_scale);
  cairo_matrix_init_identity(&id);
  cairo_font_options_t* o = options(style, crisp);
  cairo_scaled_font_t* sf = cairo_scaled_font_create(face, &m, &id, o);
  cairo_text_extents_t t{};
  std::string utf8 = cp437_to_utf8(text);
  cairo_scaled_font_text_extents(sf, utf8.c_str(), &t);
  cairo_scaled_font_destroy(sf);
  cairo_font_options_destroy(o);
  const int tracking = crisp ? crisp_tracking(style) : 0;
  return static_cast<int>(std::lround(t.x_advance)) + tracking * static_cast<int>(text.size() - 1);
}

int crisp_tracking(const TextStyle& style) {
  return style.font != BITMAP_FONT && style.size < CRISP_TRACKING_SIZE ? 1 : 0;
}

}  // namespace zel
