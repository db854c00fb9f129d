// A picture as drawn on a raster device: one colour index per pixel, the
// palette, and where texts were written (so that a character-cell view can
// show them as text). What the terminal shows, and what raster printers and
// PCX files encode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics.h"

namespace zel {

struct IndexedBitmap {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // row by row, top row first

  IndexedBitmap() = default;
  IndexedBitmap(int w, int h, std::uint8_t fill = 0)
      : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}
  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  std::uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  void set(int x, int y, std::uint8_t colour) { at(x, y) = colour; }
  const std::uint8_t* row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * width; }
  bool valid() const {
    return width > 0 && height > 0 &&
           pixels.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  }
};

struct PictureText {
  std::string text;  // CP437
  TextBox box;
  int colour = 0;
  HJustify horiz = HJustify::LEFT;  // which end of the box the text keeps to
  bool operator==(const PictureText&) const = default;
};

// What last painted a pixel: a fill (bars, clearing, or nothing yet), a
// line (lines, circles, rectangles) or a text.
enum PixelKind : std::uint8_t { FILL_PIXEL = 0, LINE_PIXEL = 1, TEXT_PIXEL = 2 };

struct Picture {
  IndexedBitmap bitmap;
  Palette palette;
  // Texts still visible, in the order drawn.
  std::vector<PictureText> texts;
  // A PixelKind per pixel (empty: all fills).
  std::vector<std::uint8_t> kinds;
  // The shape it is meant to be seen at, width over height (4 : 3 for a
  // PC screen, whatever its pixels).
  double display_aspect = 4.0 / 3.0;

  std::uint8_t kind(int x, int y) const {
    return kinds.empty() ? std::uint8_t{FILL_PIXEL} : kinds[static_cast<std::size_t>(y) * bitmap.width + x];
  }
};

}  // namespace zel
