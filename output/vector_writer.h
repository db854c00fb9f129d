// What the vector devices (HPGL plotters and PostScript) draw with: the
// graph's operations in device units (x to the right, y down from the top
// of the page, as on the screen), written out as commands as they come.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "output/device_modes.h"
#include "output/printer_status.h"
#include "platform/byte_sink.h"

namespace zel {

struct DevicePoint {
  int x = 0;
  int y = 0;
  bool operator==(const DevicePoint&) const = default;
};

// In the graphics library's order: left 0, centre 1, right 2; bottom 0,
// centre 1, top 2.
enum class HorizontalJustify { Left = 0, Centre = 1, Right = 2 };
enum class VerticalJustify { Bottom = 0, Centre = 1, Top = 2 };
// Vertical text reads upwards.
enum class TextDirection { Horizontal = 0, Vertical = 1 };
// The graph's fonts: the 8x8 bitmap font, triplex, small and sans serif.
enum class VectorFont { Bitmap = 0, Triplex = 1, Small = 2, SansSerif = 3 };

struct VectorTextStyle {
  VectorFont font = VectorFont::Bitmap;
  int size = 0;  // height of a capital letter, device units
  TextDirection direction = TextDirection::Horizontal;
  HorizontalJustify horizontal = HorizontalJustify::Left;
  VerticalJustify vertical = VerticalJustify::Top;
  // How much wider than the font's own shape the characters are drawn (a
  // title narrowed to fit is below 1).
  double width_scale = 1.0;
};

struct TextExtent {
  int width = 0;   // along the text
  int height = 0;  // of a capital letter
};

class VectorWriter {
 public:
  VectorWriter(const DeviceMode& mode, ByteSink& out) : mode_(mode), out_(out) {}
  virtual ~VectorWriter() = default;
  VectorWriter(const VectorWriter&) = delete;
  VectorWriter& operator=(const VectorWriter&) = delete;

  virtual void begin_page() = 0;
  // Finishes the page; nothing may be drawn after it.
  virtual void end_page() = 0;

  // A colour number of the device's list (a pen for plotters); others are
  // fitted to the list. Colour 0 on a plotter is no pen: nothing is drawn.
  virtual void set_colour(int colour) = 0;
  // A 16-bit dash pattern, its most significant bit first, one bit a
  // screen pixel's length (the page width / 640); thickness 1 or 3.
  virtual void set_line_style(std::uint16_t pattern, int thickness) = 0;

  virtual void move_to(DevicePoint p) = 0;
  virtual void line_to(DevicePoint p) = 0;
  void line(DevicePoint a, DevicePoint b) {
    move_to(a);
    line_to(b);
  }
  // Moves to the first point and draws through the others.
  virtual void polyline(std::span<const DevicePoint> points);
  virtual void circle(DevicePoint centre, int radius) = 0;
  // Solid, corners a and b included, in `colour`; the current colour stays.
  virtual void fill_rectangle(DevicePoint a, DevicePoint b, int colour) = 0;
  // Text in CP437 at a point, placed by the style's justification.
  virtual void text(DevicePoint at, std::string_view text, const VectorTextStyle& style) = 0;
  virtual TextExtent text_extent(std::string_view text, const VectorTextStyle& style) const = 0;

  const DeviceMode& mode() const { return mode_; }
  PrinterStatus status() const { return out_.status(); }
  long objects_plotted() const { return objects_; }
  PlotStatistics statistics() const { return {objects_, 0, 0}; }

 protected:
  const DeviceMode mode_;
  ByteSink& out_;
  long objects_ = 0;
};

// The writer for a vector mode (Hpgl or PostScript family); none otherwise.
std::unique_ptr<VectorWriter> make_vector_writer(const DeviceMode& mode, ByteSink& out);

}  // namespace zel
