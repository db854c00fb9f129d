// PostScript (DSC, level 1) for a landscape page in decipoints on letter or
// A4 paper, in black and white or in 16 grey levels.
#pragma once

#include <cstdint>
#include <string>

#include "output/vector_writer.h"

namespace zel {

class PostScriptWriter : public VectorWriter {
 public:
  PostScriptWriter(const DeviceMode& mode, ByteSink& out) : VectorWriter(mode, out) {}

  void begin_page() override;
  void end_page() override;
  void set_colour(int colour) override;
  void set_line_style(std::uint16_t pattern, int thickness) override;
  void move_to(DevicePoint p) override;
  void line_to(DevicePoint p) override;
  void circle(DevicePoint centre, int radius) override;
  void fill_rectangle(DevicePoint a, DevicePoint b, int colour) override;
  void text(DevicePoint at, std::string_view text, const VectorTextStyle& style) override;
  TextExtent text_extent(std::string_view text, const VectorTextStyle& style) const override;

  // The paper in points (portrait).
  int paper_width() const;
  int paper_height() const;
  // The PostScript string literal for CP437 text, in ISO Latin-1.
  static std::string string_literal(std::string_view cp437);
  // "[on off ...] phase setdash" for a pattern; "[] 0 setdash" for solid.
  std::string dash(std::uint16_t pattern) const;

 private:
  void emit(const std::string& s) { out_.write(s); }
  void stroke();
  std::string grey(int colour) const;
  std::string xy(DevicePoint p) const;

  int colour_ = 1;
  std::uint16_t pattern_ = 0xFFFF;
  DevicePoint current_;
  bool in_path_ = false;
  int path_points_ = 0;
  DevicePoint path_end_;
};

}  // namespace zel
