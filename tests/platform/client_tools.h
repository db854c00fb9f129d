// Programs of the machine that read back what the devices write (Ghostscript,
// librsvg, ImageMagick), and the PNG pages they draw, read through cairo.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include <cairo.h>

#include "platform/graphics.h"

namespace zel {

inline std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
  return {};
}

inline std::string head_of(const std::string& path, std::size_t n) {
  std::ifstream in(path, std::ios::binary);
  std::string s(n, '\0');
  in.read(s.data(), static_cast<std::streamsize>(n));
  s.resize(static_cast<std::size_t>(in.gcount()));
  return s;
}

// A rendered page, read through cairo; colours looked up by the fraction
// of the page, so that each client may choose its own pixel size.
class Rendered {
 public:
  explicit Rendered(const std::string& png) : s_(cairo_image_surface_create_from_png(png.c_str())) {}
  ~Rendered() { cairo_surface_destroy(s_); }
  bool ok() const { return cairo_surface_status(s_) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(s_); }
  int height() const { return cairo_image_surface_get_height(s_); }
  Rgb at(int x, int y) const {
    cairo_surface_flush(s_);
    auto px = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s_) +
                                                     y * cairo_image_surface_get_stride(s_))[x];
    return {static_cast<std::uint8_t>(px >> 16), static_cast<std::uint8_t>(px >> 8),
            static_cast<std::uint8_t>(px)};
  }
  Rgb at_fraction(double fx, double fy) const {
    return at(static_cast<int>(fx * width()), static_cast<int>(fy * height()));
  }

 private:
  cairo_surface_t* s_;
};

}  // namespace zel
