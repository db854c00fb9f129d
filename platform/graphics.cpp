#include "platform/graphics.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "platform/fonts.h"

namespace zel {

const Palette& pc_palette() {
  static const Palette p = {
      {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
      {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
      {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
      {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
  };
  return p;
}

const Palette& two_colour_palette() {
  static const Palette p = {{0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF}};
  return p;
}

std::string graphics_error_message(int code) {
  switch (code) {
    case GR_OK: return "No error";
    case GR_NOT_DETECTED: return "Graphics device not available";
    case GR_FILE_NOT_FOUND: return "Output file cannot be created";
    case GR_NO_MEMORY: return "Not enough memory for the picture";
    case GR_FONT_NOT_FOUND: return "Font not found";
    case GR_INVALID_MODE: return "Invalid graphics mode for this device";
    case GR_ERROR: return "Graphics error";
    case GR_IO_ERROR: return "Graphics output error";
    case GR_INVALID_FONT_NUM: return "Invalid font number";
    default: return "Unknown graphics error " + std::to_string(code);
  }
}

Graphics::Graphics(DeviceShape shape) : shape_(std::move(shape)) {
  if (shape_.palette.empty()) shape_.palette = two_colour_palette();
  shape_.width = std::max(shape_.width, 1);
  shape_.height = std::max(shape_.height, 1);
  if (shape_.aspect.x <= 0 || shape_.aspect.y <= 0) shape_.aspect = AspectRatio{};
  colour_ = max_colour();
}

Graphics::~Graphics() = default;

void Graphics::set_colour(int colour) {
  int n = max_colour() + 1;
  colour_ = ((colour % n) + n) % n;
}

void Graphics::set_line_style(std::uint16_t pattern, int thickness) {
  if (thickness != NORM_WIDTH && thickness != THICK_WIDTH) {
    report_error(GR_ERROR, "line thickness " + std::to_string(thickness));
    return;
  }
  pattern_ = pattern;
  thickness_ = thickness;
}

void Graphics::set_text_justify(HJustify horiz, VJustify vert) {
  text_.horiz = horiz;
  text_.vert = vert;
}

bool Graphics::set_text_style(int font, int size) {
  if (font < BITMAP_FONT || font > SANS_SERIF_FONT) {
    report_error(GR_INVALID_FONT_NUM, "font " + std::to_string(font));
    return false;
  }
  if (size < 1) {
    report_error(GR_ERROR, "text size " + std::to_string(size));
    return false;
  }
  std::string detail;
  if (font != BITMAP_FONT && !outline_font_available(font, detail)) {
    report_error(GR_FONT_NOT_FOUND, detail);
    return false;
  }
  text_.font = font;
  text_.size = size;
  fit_ = 1.0;
  // Outline faces are drawn for square pixels: on narrow pixels a
  // character takes more of them to keep its shape.
  text_.x_scale = font == BITMAP_FONT ? 1.0
                                      : static_cast<double>(shape_.aspect.y) / shape_.aspect.x;
  return true;
}

void Graphics::fit_text_width(std::string_view text, int max_width) {
  if (text_.font == BITMAP_FONT || text.empty()) return;
  max_width = std::max(max_width, 1);
  double base = text_.x_scale / fit_;
  for (int tries = 0; tries < 20; ++tries) {
    int w = text_width(text);
    if (w <= max_width) return;
    // Proportional first, then in small steps for the rounding.
    double factor = tries == 0 ? static_cast<double>(max_width) / w : 0.98;
    fit_ *= factor;
    text_.x_scale = base * fit_;
  }
}

void Graphics::move_to(int x, int y) { position_ = {x, y}; }

void Graphics::line_to(int x, int y) {
  Point from = position_;
  position_ = {x, y};
  draw_line(from, position_);
}

void Graphics::line(int x1, int y1, int x2, int y2) { draw_line({x1, y1}, {x2, y2}); }

void Graphics::polyline(std::span<const Point> points) {
  if (points.empty()) return;
  draw_polyline(points);
}

void Graphics::circle(int x, int y, int radius) {
  if (radius < 0) {
    report_error(GR_ERROR, "radius " + std::to_string(radius));
    return;
  }
  draw_circle({x, y}, radius);
}

void Graphics::rectangle(int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  draw_rectangle(left, top, right, bottom);
}

void Graphics::bar(int left, int top, int right, int bottom, int colour) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  int n = max_colour() + 1;
  draw_bar(left, top, right, bottom, ((colour % n) + n) % n);
}

void Graphics::clear_device() {
  position_ = {0, 0};
  draw_clear();
}

int Graphics::text_width(std::string_view text) {
  if (text_.font == BITMAP_FONT) return static_cast<int>(text.size()) * 8 * text_.size;
  return outline_text_width(text, text_);
}

int Graphics::text_height(std::string_view) {
  return text_.font == BITMAP_FONT ? 8 * text_.size : text_.size;
}

TextBox Graphics::text_box(int x, int y, std::string_view text) {
  TextBox b;
  b.width = text_width(text);
  b.height = text_height(text);
  switch (text_.horiz) {
    case HJustify::LEFT: b.left = x; break;
    case HJustify::CENTRE: b.left = x - b.width / 2; break;
    case HJustify::RIGHT: b.left = x - b.width + 1; break;
  }
  switch (text_.vert) {
    case VJustify::TOP: b.top = y; break;
    case VJustify::CENTRE: b.top = y - b.height / 2; break;
    case VJustify::BOTTOM: b.top = y - b.height + 1; break;
  }
  return b;
}

void Graphics::out_text_xy(int x, int y, std::string_view text) {
  if (text.empty()) return;
  draw_text(text, text_box(x, y, text), {x, y});
}

std::unique_ptr<SavedArea> Graphics::save_area(int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  return do_save_area(left, top, right, bottom);
}

void Graphics::restore_area(const SavedArea& area) { do_restore_area(area); }

int Graphics::result() { return std::exchange(error_, GR_OK); }

std::string Graphics::error_text(int code) const {
  std::string text = graphics_error_message(code);
  if (code != GR_OK && code == detail_code_ && !detail_.empty()) text += " (" + detail_ + ")";
  return text;
}

void Graphics::report_error(int code, std::string detail) {
  error_ = code;
  detail_code_ = code;
  detail_ = std::move(detail);
}

void Graphics::draw_polyline(std::span<const Point> points) {
  if (points.size() == 1) draw_line(points[0], points[0]);
  for (std::size_t i = 1; i < points.size(); ++i) draw_line(points[i - 1], points[i]);
}

void Graphics::draw_rectangle(int left, int top, int right, int bottom) {
  draw_line({left, top}, {right, top});
  draw_line({right, top}, {right, bottom});
  draw_line({right, bottom}, {left, bottom});
  draw_line({left, bottom}, {left, top});
}

void Graphics::draw_clear() { draw_bar(0, 0, max_x(), max_y(), 0); }

int Graphics::outline_text_width(std::string_view text, const TextStyle& style) {
  return measured_text_width(text, style);
}

bool Graphics::outline_font_available(int font, std::string& detail) {
  return font_face(font, &detail) != nullptr;
}

std::unique_ptr<SavedArea> Graphics::do_save_area(int, int, int, int) { return nullptr; }

void Graphics::do_restore_area(const SavedArea&) {}

// --- video modes ------------------------------------------------------------

AspectRatio aspect_for_4_3(int width, int height) {
  // Pixel width : height = (4 / width) : (3 / height).
  AspectRatio a;
  a.y = 10000;
  a.x = static_cast<int>(std::lround(10000.0 * 4.0 * height / (3.0 * width)));
  return a;
}

VideoMode video_mode_for(std::string_view setting) {
  std::string s;
  for (char c : setting) s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  VideoMode m;
  if (s == "cga") {
    m.name = "cga";
    m.shape = {640, 200, two_colour_palette(), aspect_for_4_3(640, 200)};
  } else if (s == "ega") {
    m.name = "ega";
    m.shape = {640, 350, pc_palette(), aspect_for_4_3(640, 350)};
  } else {
    m.name = "vga";
    m.shape = {640, 480, pc_palette(), aspect_for_4_3(640, 480)};
  }
  return m;
}

}  // namespace zel
