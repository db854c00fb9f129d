#include "platform/image_device.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/cp437.h"
#include "platform/fonts.h"

namespace zel {

namespace {

// A whole page at 600 dpi fits; anything far beyond is a mistake.
constexpr long long MAX_PIXELS = 80'000'000;

struct RasterArea final : SavedArea {
  using SavedArea::SavedArea;
  const void* owner = nullptr;
  std::vector<std::uint8_t> pixels, mask;
  std::vector<PictureText> texts;
};

bool centre_inside(const TextBox& b, int left, int top, int right, int bottom) {
  int cx = b.left + b.width / 2, cy = b.top + b.height / 2;
  return cx >= left && cx <= right && cy >= top && cy <= bottom;
}

}  // namespace

ImageDevice::ImageDevice(DeviceShape shape) : Graphics(std::move(shape)) {
  if (static_cast<long long>(width()) * height() > MAX_PIXELS) {
    report_error(GR_NO_MEMORY, std::to_string(width()) + " x " + std::to_string(height()) +
                                   " pixels");
    return;
  }
  bits_ = IndexedBitmap(width(), height(), 0);
  kinds_.assign(bits_.pixels.size(), 0);
}

ImageDevice::ImageDevice(DeviceShape shape, PageOnly page) : Graphics(std::move(shape)) {
  if (static_cast<long long>(width()) * height() > page.max_pixels) {
    report_error(GR_NO_MEMORY, std::to_string(width()) + " x " + std::to_string(height()) +
                                   " pixels");
    return;
  }
  try {
    bits_ = IndexedBitmap(width(), height(), 0);
  } catch (const std::bad_alloc&) {
    bits_ = IndexedBitmap();
    report_error(GR_NO_MEMORY, std::to_string(width()) + " x " + std::to_string(height()) +
                                   " pixels");
  }
}

int ImageDevice::index_at(int x, int y) const {
  return bits_.contains(x, y) ? bits_.at(x, y) : -1;
}

Rgb ImageDevice::rgb_at(int x, int y) const {
  int i = index_at(x, y);
  return i < 0 ? Rgb{} : palette()[static_cast<std::size_t>(i)];
}

void ImageDevice::plot(int x, int y, int colour, PixelKind kind) {
  if (!bits_.contains(x, y)) return;
  std::size_t i = static_cast<std::size_t>(y) * bits_.width + x;
  bits_.pixels[i] = static_cast<std::uint8_t>(colour);
  if (!kinds_.empty()) kinds_[i] = kind;
}

void ImageDevice::draw_line(Point a, Point b) {
  const int c = colour();
  const std::uint16_t pattern = line_pattern();
  const bool thick = line_thickness() == THICK_WIDTH;
  int dx = std::abs(b.x - a.x), dy = std::abs(b.y - a.y);
  int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  // Thick lines are three pixels across the main direction.
  bool across_y = dx >= dy;
  int err = dx - dy;
  int x = a.x, y = a.y;
  for (unsigned k = 0;; ++k) {
    if (pattern & (1U << (k % 16))) {
      plot(x, y, c);
      if (thick) {
        if (across_y) {
          plot(x, y - 1, c);
          plot(x, y + 1, c);
        } else {
          plot(x - 1, y, c);
          plot(x + 1, y, c);
        }
      }
    }
    if (x == b.x && y == b.y) break;
    int e2 = 2 * err;
    if (e2 > -dy) {
      err -= dy;
      x += sx;
    }
    if (e2 < dx) {
      err += dx;
      y += sy;
    }
  }
}

void ImageDevice::draw_circle(Point c, int radius) {
  const int colour_index = colour();
  AspectRatio a = aspect_ratio();
  auto ring = [&](int r) {
    if (r < 0) return;
    int rx = r;
    int ry = static_cast<int>(std::lround(static_cast<double>(r) * a.x / a.y));
    auto four = [&](int px, int py) {
      plot(c.x + px, c.y + py, colour_index);
      plot(c.x - px, c.y + py, colour_index);
      plot(c.x + px, c.y - py, colour_index);
      plot(c.x - px, c.y - py, colour_index);
    };
    if (rx == 0 || ry == 0) {
      for (int px = 0; px <= rx; ++px) four(px, 0);
      for (int py = 0; py <= ry; ++py) four(0, py);
      return;
    }
    // Stepping along both axes leaves no gaps where the curve is steep.
    for (int px = 0; px <= rx; ++px) {
      double t = 1.0 - static_cast<double>(px) * px / (static_cast<double>(rx) * rx);
      four(px, static_cast<int>(std::lround(ry * std::sqrt(std::max(t, 0.0)))));
    }
    for (int py = 0; py <= ry; ++py) {
      double t = 1.0 - static_cast<double>(py) * py / (static_cast<double>(ry) * ry);
      four(static_cast<int>(std::lround(rx * std::sqrt(std::max(t, 0.0)))), py);
    }
  };
  ring(radius);
  if (line_thickness() == THICK_WIDTH) {
    ring(radius - 1);
    ring(radius + 1);
  }
}

void ImageDevice::draw_bar(int left, int top, int right, int bottom, int colour) {
  int l = std::max(left, 0), t = std::max(top, 0);
  int r = std::min(right, bits_.width - 1), b = std::min(bottom, bits_.height - 1);
  // Row by row: a printer's page is filled whole.
  for (int y = t; y <= b && l <= r; ++y) {
    const std::size_t from = static_cast<std::size_t>(y) * bits_.width + l;
    const std::size_t n = static_cast<std::size_t>(r - l + 1);
    std::fill_n(bits_.pixels.begin() + static_cast<std::ptrdiff_t>(from), n,
                static_cast<std::uint8_t>(colour));
    if (!kinds_.empty())
      std::fill_n(kinds_.begin() + static_cast<std::ptrdiff_t>(from), n, std::uint8_t{FILL_PIXEL});
  }
  forget_texts_in(left, top, right, bottom);
}

int ImageDevice::outline_text_width(std::string_view text, const TextStyle& style) {
  return measured_text_width(text, crisp_style(style), true);
}

void ImageDevice::draw_text(std::string_view text, const TextBox& box, Point) {
  const TextStyle style = crisp_style(text_style());
  // Glyphs may reach past their box (accents, descenders, italics).
  int margin = std::max(2, box.height);
  int l = std::max(box.left - margin, 0);
  int t = std::max(box.top - margin, 0);
  int r = std::min(box.right() + margin, bits_.width - 1);
  int b = std::min(box.bottom() + margin, bits_.height - 1);
  if (l <= r && t <= b) {
    int w = r - l + 1, h = b - t + 1;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* cr = cairo_create(s);
    std::string missing;
    if (!font_face(style.font, &missing)) report_error(GR_FONT_NOT_FOUND, missing);
    if (select_font(cr, style, true)) {
      cairo_font_face_t* face = font_face(style.font);
      FontPlacement p = font_placement(face, style);
      cairo_set_source_rgba(cr, 0, 0, 0, 1);
      double ox = box.left - l, oy = box.top - t + p.baseline;
      if (style.font == BITMAP_FONT) {
        // One character per cell, whatever the face's own spacing.
        // Struck twice a pixel apart: the PC's own font has strokes two
        // pixels wide, and thin ones vanish on the terminal.
        int cell = 8 * style.size;
        for (std::size_t i = 0; i < text.size(); ++i) {
          std::string ch = cp437_to_utf8(text.substr(i, 1));
          for (int strike = 0; strike < 2; ++strike) {
            cairo_move_to(cr, ox + static_cast<double>(i) * cell + strike * style.size, oy);
            cairo_show_text(cr, ch.c_str());
          }
        }
      } else {
        // Glyph by glyph, at the face's whole-pixel advances and the
        // tracking the measured width counts.
        std::string utf8 = cp437_to_utf8(text);
        cairo_glyph_t* glyphs = nullptr;
        int n = 0;
        if (cairo_scaled_font_text_to_glyphs(cairo_get_scaled_font(cr), ox, oy, utf8.c_str(),
                                             static_cast<int>(utf8.size()), &glyphs, &n, nullptr,
                                             nullptr, nullptr) == CAIRO_STATUS_SUCCESS) {
          const int tracking = crisp_tracking(style);
          for (int i = 0; i < n; ++i) glyphs[i].x += static_cast<double>(i) * tracking;
          cairo_show_glyphs(cr, glyphs, n);
        }
        cairo_glyph_free(glyphs);
      }
    }
    cairo_destroy(cr);
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    const int c = colour();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (data[y * stride + x] >= 128) plot(l + x, t + y, c, TEXT_PIXEL);
    cairo_surface_destroy(s);
  }
  remember_text({std::string(text), box, colour(), style.horiz});
}

void ImageDevice::remember_text(const PictureText& t) {
  // Shadowed and bold texts are the same text drawn a pixel apart: one.
  for (auto& old : texts_)
    if (old.text == t.text && std::abs(old.box.left - t.box.left) <= 2 &&
        std::abs(old.box.top - t.box.top) <= 2) {
      old = t;
      return;
    }
  texts_.push_back(t);
}

void ImageDevice::forget_texts_in(int left, int top, int right, int bottom) {
  std::erase_if(texts_, [&](const PictureText& t) {
    return centre_inside(t.box, left, top, right, bottom);
  });
}

std::unique_ptr<SavedArea> ImageDevice::do_save_area(int left, int top, int right, int bottom) {
  long long cells = (static_cast<long long>(right) - left + 1) * (bottom - top + 1);
  if (cells > MAX_PIXELS) {
    report_error(GR_NO_MEMORY, "area to save");
    return nullptr;
  }
  auto a = std::make_unique<RasterArea>(left, top, right, bottom);
  a->owner = this;
  a->pixels.reserve(static_cast<std::size_t>(cells));
  a->mask.reserve(static_cast<std::size_t>(cells));
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      bool in = bits_.contains(x, y);
      std::size_t i = in ? static_cast<std::size_t>(y) * bits_.width + x : 0;
      a->pixels.push_back(in ? bits_.pixels[i] : 0);
      a->mask.push_back(in && !kinds_.empty() ? kinds_[i] : 0);
    }
  for (const auto& t : texts_)
    if (centre_inside(t.box, left, top, right, bottom)) a->texts.push_back(t);
  return a;
}

void ImageDevice::do_restore_area(const SavedArea& area) {
  auto* a = dynamic_cast<const RasterArea*>(&area);
  if (!a || a->owner != this) {
    report_error(GR_ERROR, "area saved on another device");
    return;
  }
  std::size_t k = 0;
  for (int y = a->top; y <= a->bottom; ++y)
    for (int x = a->left; x <= a->right; ++x, ++k)
      if (bits_.contains(x, y)) {
        std::size_t i = static_cast<std::size_t>(y) * bits_.width + x;
        bits_.pixels[i] = a->pixels[k];
        if (!kinds_.empty()) kinds_[i] = a->mask[k];
      }
  forget_texts_in(a->left, a->top, a->right, a->bottom);
  for (const auto& t : a->texts) texts_.push_back(t);
}

CairoSurface ImageDevice::rgb_surface() const {
  int w = std::max(bits_.width, 1), h = std::max(bits_.height, 1);
  CairoSurface s(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h));
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return s;
  cairo_surface_flush(s.get());
  unsigned char* data = cairo_image_surface_get_data(s.get());
  int stride = cairo_image_surface_get_stride(s.get());
  for (int y = 0; y < bits_.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < bits_.width; ++x) {
      const Rgb& c = palette()[bits_.at(x, y)];
      row[x] = (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
    }
  }
  cairo_surface_mark_dirty(s.get());
  return s;
}

bool ImageDevice::write_png(const std::string& path) {
  CairoSurface s = rgb_surface();
  cairo_status_t st = cairo_surface_status(s.get());
  if (st == CAIRO_STATUS_SUCCESS) st = cairo_surface_write_to_png(s.get(), path.c_str());
  if (st != CAIRO_STATUS_SUCCESS) {
    report_error(GR_IO_ERROR, path + ": " + cairo_status_to_string(st));
    return false;
  }
  return true;
}

double ImageDevice::display_aspect() const {
  AspectRatio a = aspect_ratio();
  return static_cast<double>(width()) * a.x / (static_cast<double>(height()) * a.y);
}

Picture ImageDevice::picture() const {
  Picture p;
  p.bitmap = bits_;
  p.palette = palette();
  p.texts = texts_;
  p.kinds = kinds_;
  p.display_aspect = display_aspect();
  return p;
}

}  // namespace zel
