// Vector files drawn with cairo: SVG, PDF and PostScript. Coordinates are
// device units of 1/units_per_inch inch (300 by default), so a page has the
// size and the "pixels" a printer of that resolution would have: A4
// landscape is 3508 x 2480. Lines and texts stay lines and texts (in SVG
// the texts are <text> elements over the drawing); a line pattern becomes
// a dash pattern of the same pixel runs.
//
// The page starts as blank paper; clear_device and bars paint it. Nothing
// drawn can be taken back, so save_area gives nullptr.
#pragma once

#include <string>

#include <cairo.h>

#include "platform/graphics.h"

namespace zel {

enum class VectorFormat { SVG, PDF, POSTSCRIPT };

constexpr double VECTOR_UNITS_PER_INCH = 300.0;

// A page of width x height millimetres in device units.
DeviceShape page_shape(double width_mm, double height_mm, Palette palette = pc_palette(),
                     double units_per_inch = VECTOR_UNITS_PER_INCH);
// 297 x 210 mm.
DeviceShape a4_landscape(Palette palette = pc_palette());

class VectorDevice : public Graphics {
 public:
  // Creates the file at once; when that fails the device draws nothing and
  // result() is GR_FILE_NOT_FOUND (error_text names the file and why).
  VectorDevice(VectorFormat format, const std::string& path, DeviceShape shape = a4_landscape(),
               double units_per_inch = VECTOR_UNITS_PER_INCH);
  ~VectorDevice() override;

  bool ok() const { return cr_ != nullptr; }
  // Writes the page and closes the file.
  bool finish() override;

 protected:
  void draw_line(Point from, Point to) override;
  void draw_polyline(std::span<const Point> points) override;
  void draw_circle(Point centre, int radius) override;
  void draw_rectangle(int left, int top, int right, int bottom) override;
  void draw_bar(int left, int top, int right, int bottom, int colour) override;
  void draw_text(std::string_view text, const TextBox& box, Point at) override;

 private:
  void use_colour(int colour);
  // A line with the pattern's runs as dashes; the path covers whole pixels.
  void stroke_segment(Point from, Point to);

  // SVG: the texts as <text> elements, added to the file at finish().
  void svg_text(std::string_view text, const TextBox& box);
  bool add_svg_texts();

  std::string path_;
  VectorFormat format_;
  double scale_ = 1;  // points per device unit
  std::string svg_texts_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  bool failed_ = false;
};

}  // namespace zel
