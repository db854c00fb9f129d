#include "platform/vector_device.h"

#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo-svg.h>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/cp437.h"
#include "platform/fonts.h"

namespace zel {

namespace {

// The pattern's runs, starting with a drawn one: {on, off, on, off, ...};
// the offset skips the undrawn pixels the pattern begins with.
std::vector<double> dash_runs(std::uint16_t pattern, double unit, double& offset) {
  std::vector<double> runs;
  offset = 0;
  if (pattern == SOLID_LINE || pattern == 0) return runs;
  // Rotate so that the pattern starts with a drawn pixel.
  int first_on = 0;
  while (!(pattern & (1U << first_on))) ++first_on;
  bool on = true;
  int run = 0;
  for (int k = 0; k < 16; ++k) {
    bool bit = pattern & (1U << ((k + first_on) % 16));
    if (bit != on) {
      runs.push_back(run * unit);
      run = 0;
      on = bit;
    }
    ++run;
  }
  runs.push_back(run * unit);
  if (runs.size() % 2) runs.push_back(0);  // ends drawn: merges with the start
  offset = (16 - first_on) % 16 * unit;
  return runs;
}

}  // namespace

DeviceShape page_shape(double width_mm, double height_mm, Palette palette, double units_per_inch) {
  DeviceShape s;
  s.width = static_cast<int>(std::lround(width_mm / 25.4 * units_per_inch));
  s.height = static_cast<int>(std::lround(height_mm / 25.4 * units_per_inch));
  s.palette = std::move(palette);
  s.aspect = AspectRatio{};
  return s;
}

DeviceShape a4_landscape(Palette palette) { return page_shape(297, 210, std::move(palette)); }

VectorDevice::VectorDevice(VectorFormat format, const std::string& path, DeviceShape shape,
                           double units_per_inch)
    : Graphics(std::move(shape)), path_(path), format_(format) {
  double scale = 72.0 / (units_per_inch > 0 ? units_per_inch : VECTOR_UNITS_PER_INCH);
  scale_ = scale;
  double w = width() * scale, h = height() * scale;
  switch (format) {
    case VectorFormat::SVG: surface_ = cairo_svg_surface_create(path.c_str(), w, h); break;
    case VectorFormat::PDF: surface_ = cairo_pdf_surface_create(path.c_str(), w, h); break;
    case VectorFormat::POSTSCRIPT:
      surface_ = cairo_ps_surface_create(path.c_str(), w, h);
      if (w > h) cairo_ps_surface_dsc_comment(surface_, "%%PageOrientation: Landscape");
      break;
  }
  cairo_status_t st = cairo_surface_status(surface_);
  if (st != CAIRO_STATUS_SUCCESS) {
    report_error(GR_FILE_NOT_FOUND, path + ": " + cairo_status_to_string(st));
    failed_ = true;
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    return;
  }
  cr_ = cairo_create(surface_);
  cairo_scale(cr_, scale, scale);
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
}

VectorDevice::~VectorDevice() { finish(); }

bool VectorDevice::finish() {
  if (!cr_) return !failed_;
  cairo_status_t st = cairo_status(cr_);
  cairo_destroy(cr_);
  cr_ = nullptr;
  cairo_surface_finish(surface_);
  if (st == CAIRO_STATUS_SUCCESS) st = cairo_surface_status(surface_);
  cairo_surface_destroy(surface_);
  surface_ = nullptr;
  if (st != CAIRO_STATUS_SUCCESS) {
    report_error(GR_IO_ERROR, path_ + ": " + cairo_status_to_string(st));
    failed_ = true;
  } else if (!svg_texts_.empty() && !add_svg_texts()) {
    report_error(GR_IO_ERROR, path_ + ": the texts could not be added");
    failed_ = true;
  }
  svg_texts_.clear();
  return !failed_;
}

// cairo's SVG surface turns texts into glyph outlines, which cannot be
// searched, selected or translated; the texts go in as <text> elements on
// top of the drawing, in device units, each stretched to the width the
// layout gave it.
bool VectorDevice::add_svg_texts() {
  std::string svg;
  {
    std::ifstream in(path_, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    svg = all.str();
  }
  const std::size_t end = svg.rfind("</svg>");
  if (end == std::string::npos) return false;
  char scale[64];
  std::snprintf(scale, sizeof scale, "<g transform=\"scale(%.9g)\">\n", scale_);
  svg.insert(end, std::string(scale) + svg_texts_ + "</g>\n");
  std::ofstream out(path_, std::ios::binary | std::ios::trunc);
  out << svg;
  out.flush();
  return static_cast<bool>(out);
}

namespace {

std::string xml_escaped(std::string_view utf8) {
  std::string out;
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // XML 1.0 has no place for the other control characters.
        if (static_cast<unsigned char>(c) < 0x20) out += ' '; else out += c;
    }
  }
  return out;
}

}  // namespace

void VectorDevice::svg_text(std::string_view text, const TextBox& box) {
  const TextStyle& style = text_style();
  FontPlacement p = font_placement(font_face(style.font), style);
  const Rgb& c = palette()[static_cast<std::size_t>(colour())];
  char head[512];
  std::string x = std::to_string(box.left);
  std::string length;
  if (style.font == BITMAP_FONT) {
    // One character a cell, as drawn on the screen.
    const int cell = 8 * style.size;
    x.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
      char at[32];
      std::snprintf(at, sizeof at, "%s%.9g", i ? " " : "", box.left + static_cast<double>(i) * cell + style.size / 2.0);
      x += at;
    }
  } else if (box.width > 0) {
    length = " textLength=\"" + std::to_string(box.width) + "\" lengthAdjust=\"spacingAndGlyphs\"";
  }
  std::snprintf(head, sizeof head,
                "<text xml:space=\"preserve\" x=\"%s\" y=\"%.9g\" font-family=\"%s\" "
                "font-size=\"%.9g\" fill=\"#%02x%02x%02x\"%s>",
                x.c_str(), box.top + p.baseline, xml_escaped(font_family(style.font)).c_str(),
                p.y_scale, c.r, c.g, c.b, length.c_str());
  svg_texts_ += head;
  svg_texts_ += xml_escaped(cp437_to_utf8(text));
  svg_texts_ += "</text>\n";
}

void VectorDevice::use_colour(int colour) {
  const Rgb& c = palette()[static_cast<std::size_t>(colour)];
  cairo_set_source_rgb(cr_, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

void VectorDevice::stroke_segment(Point a, Point b) {
  double dx = b.x - a.x, dy = b.y - a.y;
  double len = std::hypot(dx, dy);
  int steps = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y)) + 1;
  // Half a pixel past each end point, as a raster line covers them.
  double ux = len > 0 ? dx / len : 1, uy = len > 0 ? dy / len : 0;
  double ext = 0.5 / std::max(std::abs(ux), std::abs(uy));
  double total = len + 2 * ext;
  double offset = 0;
  if (line_pattern() == 0) return;
  std::vector<double> runs = dash_runs(line_pattern(), total / steps, offset);
  cairo_new_path(cr_);
  cairo_move_to(cr_, a.x + 0.5 - ux * ext, a.y + 0.5 - uy * ext);
  cairo_line_to(cr_, b.x + 0.5 + ux * ext, b.y + 0.5 + uy * ext);
  cairo_set_dash(cr_, runs.data(), static_cast<int>(runs.size()), offset);
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_width(cr_, line_thickness());
  use_colour(colour());
  cairo_stroke(cr_);
}

void VectorDevice::draw_line(Point from, Point to) {
  if (cr_) stroke_segment(from, to);
}

void VectorDevice::draw_polyline(std::span<const Point> points) {
  if (!cr_) return;
  if (line_pattern() != SOLID_LINE || points.size() < 3) {
    Graphics::draw_polyline(points);
    return;
  }
  // A solid polyline is one path, so its corners are joined.
  cairo_new_path(cr_);
  cairo_move_to(cr_, points[0].x + 0.5, points[0].y + 0.5);
  for (std::size_t i = 1; i < points.size(); ++i)
    cairo_line_to(cr_, points[i].x + 0.5, points[i].y + 0.5);
  cairo_set_dash(cr_, nullptr, 0, 0);
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_SQUARE);
  cairo_set_line_width(cr_, line_thickness());
  use_colour(colour());
  cairo_stroke(cr_);
}

void VectorDevice::draw_circle(Point c, int radius) {
  if (!cr_) return;
  AspectRatio a = aspect_ratio();
  cairo_new_path(cr_);
  cairo_save(cr_);
  cairo_translate(cr_, c.x + 0.5, c.y + 0.5);
  cairo_scale(cr_, 1.0, static_cast<double>(a.x) / a.y);
  cairo_arc(cr_, 0, 0, radius, 0, 2 * M_PI);
  cairo_restore(cr_);
  cairo_set_dash(cr_, nullptr, 0, 0);
  cairo_set_line_width(cr_, line_thickness());
  use_colour(colour());
  cairo_stroke(cr_);
}

void VectorDevice::draw_rectangle(int left, int top, int right, int bottom) {
  if (!cr_) return;
  if (line_pattern() != SOLID_LINE) {
    Graphics::draw_rectangle(left, top, right, bottom);
    return;
  }
  cairo_new_path(cr_);
  cairo_rectangle(cr_, left + 0.5, top + 0.5, right - left, bottom - top);
  cairo_set_dash(cr_, nullptr, 0, 0);
  cairo_set_line_width(cr_, line_thickness());
  use_colour(colour());
  cairo_stroke(cr_);
}

void VectorDevice::draw_bar(int left, int top, int right, int bottom, int colour) {
  if (!cr_) return;
  cairo_new_path(cr_);
  cairo_rectangle(cr_, left, top, right - left + 1, bottom - top + 1);
  use_colour(colour);
  cairo_fill(cr_);
}

void VectorDevice::draw_text(std::string_view text, const TextBox& box, Point) {
  if (!cr_) return;
  const TextStyle& style = text_style();
  std::string missing;
  if (!font_face(style.font, &missing)) {
    report_error(GR_FONT_NOT_FOUND, missing);
    return;
  }
  if (format_ == VectorFormat::SVG) {
    svg_text(text, box);
    return;
  }
  select_font(cr_, style, false);
  FontPlacement p = font_placement(font_face(style.font), style);
  use_colour(colour());
  cairo_new_path(cr_);
  if (style.font == BITMAP_FONT) {
    int cell = 8 * style.size;
    for (std::size_t i = 0; i < text.size(); ++i) {
      std::string ch = cp437_to_utf8(text.substr(i, 1));
      cairo_move_to(cr_, box.left + static_cast<double>(i) * cell + style.size / 2.0,
                    box.top + p.baseline);
      cairo_show_text(cr_, ch.c_str());
    }
  } else {
    std::string utf8 = cp437_to_utf8(text);
    cairo_move_to(cr_, box.left, box.top + p.baseline);
    cairo_show_text(cr_, utf8.c_str());
  }
}

}  // namespace zel
