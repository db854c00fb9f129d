// The raster device: a picture of a given size and palette held as one
// colour index per pixel. Lines, circles and bars are set pixel by pixel
// the way the BGI library set them (user bit patterns per pixel, thick
// lines three pixels across, circles corrected for the pixel shape); texts
// are rasterised by cairo without anti-aliasing, hinted to whole pixels
// (advances included), so every pixel has one colour of the palette, as on
// a PC screen or a printer. That keeps the
// picture exactly readable as palette indices (PCX, raster printers) and
// crisp on the terminal; as RGB it goes to PNG through cairo.
//
// Raster printer and PCX devices derive from it (or draw on one) and
// encode bitmap() in finish().
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <cairo.h>

#include "platform/graphics.h"
#include "platform/picture.h"

namespace zel {

struct CairoSurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using CairoSurface = std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter>;

class ImageDevice : public Graphics {
 public:
  // A device too large to hold in memory starts with GR_NO_MEMORY and a
  // 1 x 1 picture.
  explicit ImageDevice(DeviceShape shape);

  const IndexedBitmap& bitmap() const { return bits_; }
  int index_at(int x, int y) const;  // -1 outside
  Rgb rgb_at(int x, int y) const;
  // The picture in RGB, as a cairo image surface (CAIRO_FORMAT_RGB24).
  CairoSurface rgb_surface() const;
  // False (GR_IO_ERROR, with the reason) when the file cannot be written.
  bool write_png(const std::string& path);

  // What the terminal shows: pixels, palette and texts.
  Picture picture() const;
  // Width over height as the picture is meant to be seen.
  double display_aspect() const;

 protected:
  // A page for a printer or a picture file: only the colour indices are
  // kept (no pixel kinds for the terminal), for pages of up to max_pixels.
  struct PageOnly {
    long long max_pixels;
  };
  ImageDevice(DeviceShape shape, PageOnly page);

  void draw_line(Point from, Point to) override;
  void draw_circle(Point centre, int radius) override;
  void draw_bar(int left, int top, int right, int bottom, int colour) override;
  void draw_text(std::string_view text, const TextBox& box, Point at) override;
  int outline_text_width(std::string_view text, const TextStyle& style) override;
  std::unique_ptr<SavedArea> do_save_area(int left, int top, int right, int bottom) override;
  void do_restore_area(const SavedArea& area) override;

  void plot(int x, int y, int colour, PixelKind kind = LINE_PIXEL);

 private:
  void remember_text(const PictureText& t);
  void forget_texts_in(int left, int top, int right, int bottom);

  IndexedBitmap bits_;
  std::vector<std::uint8_t> kinds_;
  std::vector<PictureText> texts_;
};

}  // namespace zel
