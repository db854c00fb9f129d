// HPGL for the HP 7475 and 7585 pen plotters, and HPGL/2 on a LaserJet
// (wrapped in the PCL that sets the page and the picture frame). The page
// is the plotter's default P1-P2 frame for the media, in plotter units.
#pragma once

#include <cstdint>
#include <string>

#include "output/vector_writer.h"

namespace zel {

class HpglWriter : public VectorWriter {
 public:
  HpglWriter(const DeviceMode& mode, ByteSink& out) : VectorWriter(mode, out) {}

  void begin_page() override;
  void end_page() override;
  void set_colour(int colour) override;
  void set_line_style(std::uint16_t pattern, int thickness) override;
  void move_to(DevicePoint p) override;
  void line_to(DevicePoint p) override;
  void polyline(std::span<const DevicePoint> points) override;
  void circle(DevicePoint centre, int radius) override;
  void fill_rectangle(DevicePoint a, DevicePoint b, int colour) override;
  void text(DevicePoint at, std::string_view text, const VectorTextStyle& style) override;
  TextExtent text_extent(std::string_view text, const VectorTextStyle& style) const override;

  // The line type for a dash pattern, as "LT;" or "LT<n>,<length>;".
  std::string line_type(std::uint16_t pattern) const;

 private:
  bool drawing() const { return pen_ != 0 && pattern_ != 0; }
  void emit(const std::string& s) { out_.write(s); }
  void pen_up_to(DevicePoint p);
  std::string xy(DevicePoint p) const;

  int pen_ = 1;
  std::uint16_t pattern_ = 0xFFFF;
  int thickness_ = 1;
  DevicePoint current_;
  DevicePoint pen_at_;
  bool pen_known_ = false;
};

}  // namespace zel
