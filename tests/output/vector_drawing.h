// One drawing for the vector writers' tests: a frame round the page, a
// curve, markers, a filled box, dotted grid lines and text every way.
#pragma once

#include <vector>

#include "output/vector_writer.h"

namespace zel::test {

inline void draw_sample(VectorWriter& w) {
  const DeviceMode& m = w.mode();
  const int W = m.max_x(), H = m.max_y();
  w.begin_page();
  w.set_colour(1);
  w.set_line_style(0xFFFF, 1);
  std::vector<DevicePoint> frame{{0, 0}, {W, 0}, {W, H}, {0, H}, {0, 0}};
  w.polyline(frame);
  w.set_line_style(0x3030, 1);
  for (int i = 1; i < 5; ++i) w.line({W / 10, H * i / 5}, {W - W / 10, H * i / 5});
  w.set_line_style(0xFFFF, 3);
  w.set_colour(2);
  std::vector<DevicePoint> curve;
  for (int i = 0; i <= 200; ++i) curve.push_back({W / 10 + i * (W * 8 / 10) / 200, H / 5 + (i * i) * (H * 3 / 5) / 40000});
  w.polyline(curve);
  w.circle({W / 2, H / 2}, H / 20);
  w.fill_rectangle({W / 20, H / 20}, {W / 8, H / 8}, 3);
  w.set_colour(3);
  VectorTextStyle title{VectorFont::Triplex, H / 25, TextDirection::Horizontal, HorizontalJustify::Centre,
                  VerticalJustify::Top};
  w.text({W / 2, 0}, "Discharge (1.2V) \\ 20\xf8" "C", title);
  VectorTextStyle label{VectorFont::Small, H / 50, TextDirection::Vertical, HorizontalJustify::Centre,
                  VerticalJustify::Centre};
  w.text({W / 30, H / 2}, "CHAN ONE", label);
  label.direction = TextDirection::Horizontal;
  label.horizontal = HorizontalJustify::Right;
  w.text({W / 10, H / 2}, "12.8V", label);
  w.set_colour(0);
  w.line({0, H}, {W, 0});  // the background colour: nothing on paper
  w.end_page();
}

}  // namespace zel::test
