// A device that draws nothing and records every primitive with the state
// it was drawn in, so that tests of a layout can check positions, colours,
// patterns and texts without pixels.
//
// Its text metrics are fixed, so layouts do not move with the fonts
// installed: the bitmap font is 8 x size pixels per character and 8 x size
// high, as everywhere; an outline font is `size` pixels high and each
// character size * 3 / 5 pixels wide, times the style's x_scale (aspect
// correction and fit_text_width), the text's width rounded to the nearest
// pixel.
#pragma once

#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/graphics.h"

namespace zel {

struct DrawCall {
  enum class Kind { LINE, POLYLINE, CIRCLE, RECTANGLE, BAR, CLEAR, TEXT, SAVE, RESTORE };
  Kind kind = Kind::LINE;
  // LINE: from, to. POLYLINE: every point. CIRCLE: the centre.
  // RECTANGLE, BAR, SAVE, RESTORE: top left, bottom right. TEXT: the point given.
  std::vector<Point> points;
  int radius = 0;
  int colour = 0;  // the drawing colour; for BAR its own
  std::uint16_t pattern = SOLID_LINE;
  int thickness = NORM_WIDTH;
  std::string text;    // CP437
  TextStyle style;     // font, size, x_scale, justification
  TextBox box;         // where the text landed
};

class RecordingDevice : public Graphics {
 public:
  explicit RecordingDevice(DeviceShape shape = {});

  const std::vector<DrawCall>& calls() const { return calls_; }
  std::vector<DrawCall> calls_of(DrawCall::Kind kind) const;
  // The text calls whose text is `text`.
  std::vector<DrawCall> texts(std::string_view text) const;
  void clear_calls() { calls_.clear(); }

  // One line per call, e.g. "line 10,20 30,20 colour 15 pattern 3030 width 1"
  // or "text 'CHAN' at 5,40 font 0 size 1 left top box 5,40 32x8 colour 15".
  std::string describe() const;
  static std::string describe(const DrawCall& call);

  // Makes an outline font unavailable, as on a machine without its face.
  void remove_font(int font) { missing_.insert(font); }

 protected:
  void draw_line(Point from, Point to) override;
  void draw_polyline(std::span<const Point> points) override;
  void draw_circle(Point centre, int radius) override;
  void draw_rectangle(int left, int top, int right, int bottom) override;
  void draw_bar(int left, int top, int right, int bottom, int colour) override;
  void draw_clear() override;
  void draw_text(std::string_view text, const TextBox& box, Point at) override;
  int outline_text_width(std::string_view text, const TextStyle& style) override;
  bool outline_font_available(int font, std::string& detail) override;
  std::unique_ptr<SavedArea> do_save_area(int left, int top, int right, int bottom) override;
  void do_restore_area(const SavedArea& area) override;

 private:
  DrawCall pen_call(DrawCall::Kind kind) const;

  std::vector<DrawCall> calls_;
  std::set<int> missing_;
};

}  // namespace zel
