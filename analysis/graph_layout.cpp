#include "analysis/graph_layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>

#include "analysis/graph_drawing.h"
#include "analysis/graph_text.h"
#include "ui/field_entry.h"

namespace zel {

namespace {

constexpr const char* WIDEST_VOLTAGE = "12.8V";
constexpr const char* TALLEST_TIME = "60min";

// Whether the segment from a to b passes through the box.
bool crosses(Point a, Point b, const PixelBox& box) { return clip_segment(a, b, box); }

}  // namespace

bool clip_segment(Point& a, Point& b, const PixelBox& box) {
  double t0 = 0, t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {static_cast<double>(a.x - box.left), static_cast<double>(box.right - a.x),
                       static_cast<double>(a.y - box.top), static_cast<double>(box.bottom - a.y)};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  const Point from = a;
  a = {static_cast<int>(std::lround(from.x + t0 * dx)), static_cast<int>(std::lround(from.y + t0 * dy))};
  b = {static_cast<int>(std::lround(from.x + t1 * dx)), static_cast<int>(std::lround(from.y + t1 * dy))};
  return true;
}

void begin_graph(GraphView& v) {
  Graphics& d = v.device();
  if (v.colour)
    d.set_colour(v.text_colour);
  else if (v.kind != PRINTER_VIEW)
    d.set_colour(d.max_colour());
  title_style(v);
  frame_layout(v);
}

void use_colour(GraphView& v, int colour) {
  if (v.colour) v.device().set_colour(colour);
}

void label_style(GraphView& v) {
  if (!set_graph_text_style(v, v.label_font, v.label_size, v.label_mode)) v.device().result();
}

void title_style(GraphView& v) {
  if (set_graph_text_style(v, v.title_font, v.title_height, v.title_mode)) return;
  Graphics& d = v.device();
  int rc = d.result();
  v.out() << "Graphics error: " << d.error_text(rc) << "\n" << "Press any key to continue."
          << std::flush;
  if (v.wait_for_keys) next_key();
}

void frame_layout(GraphView& v) {
  Graphics& d = v.device();
  label_style(v);
  // Room for the labels beside the axes; in an outline font "CHAN" is the
  // wider one.
  const int widest = std::max(d.text_width(WIDEST_VOLTAGE), d.text_width("CHAN"));
  v.plot_top = v.top_margin;
  v.plot_bottom = d.max_y() - d.text_height(TALLEST_TIME) - v.time_label_gap - v.time_tick;
  v.left_axis = widest + v.label_gap + v.voltage_tick;
  v.right_axis = d.max_x() - widest - v.label_gap - v.voltage_tick;
}

void frame(GraphView& v) {
  Graphics& d = v.device();
  d.set_line_style(SOLID_LINE, v.line_thickness);
  const std::array<Point, 4> axes = {{{v.left_axis, v.plot_top},
                                      {v.left_axis, v.plot_bottom},
                                      {v.right_axis, v.plot_bottom},
                                      {v.right_axis, v.plot_top}}};
  d.polyline(axes);
}

void title_layout(GraphView& v, const std::string& title) {
  Graphics& d = v.device();
  if (!set_graph_text_style(v, v.title_font, v.title_height, v.title_mode)) d.result();
  d.set_text_justify(HJustify::CENTRE, VJustify::TOP);
  int w = d.text_width(OWNERSHIP_NOTICE);
  const int notice_height = d.text_height(OWNERSHIP_NOTICE);
  if (!title.empty()) {
    d.fit_text_width(title, v.right_axis - v.left_axis - 10);
    w = std::max(w, d.text_width(title));
  }
  v.title_left = d.max_x() / 2 - w / 2 - 4;
  v.title_right = d.max_x() / 2 + w / 2 + 2;
  v.title_bottom = notice_height + 4;
}

void title(GraphView& v, const std::string& title) {
  use_colour(v, v.text_colour);
  title_layout(v, title);
  draw_text(v, (v.left_axis + v.right_axis) / 2, 0, title.empty() ? OWNERSHIP_NOTICE : title);
}

// The note block goes where no curve runs: in the lower left as long as the
// curves leave it free, else in another corner or in the middle of the top
// or bottom edge, and when every place is taken below the time axis, where
// the plot makes room for it. Sets the notes' area and where they go.
void place_notes(GraphView& v, const std::vector<std::string>& notes,
                 const std::vector<std::vector<Point>>& curves, int margin) {
  Graphics& d = v.device();
  label_style(v);
  const int n = static_cast<int>(notes.size());
  v.notes_below = false;
  v.notes_x = v.left_axis + v.note_indent;
  v.notes_last_y = v.plot_bottom - v.note_bottom_offset;
  if (n == 0) {
    v.notes_left = v.left_axis;
    v.notes_right = v.notes_x + 2;
    v.notes_top = v.notes_last_y;
    v.notes_bottom = v.plot_bottom;
    return;
  }
  const int line = d.text_height("H") + 2;
  int widest = 0;
  for (const std::string& note : notes) widest = std::max(widest, d.text_width(note));
  const int width = widest + 2, height = line * n;

  enum Column { LEFT, RIGHT, CENTRE };
  struct Place {
    Column column;
    bool bottom;
  };
  static constexpr Place PLACES[] = {{LEFT, true},  {LEFT, false},   {RIGHT, true},
                                     {RIGHT, false}, {CENTRE, true}, {CENTRE, false}};
  for (const Place& place : PLACES) {
    int x = v.left_axis + v.note_indent;
    if (place.column == RIGHT) x = v.right_axis - v.note_indent - width;
    if (place.column == CENTRE) x = (v.left_axis + v.right_axis) / 2 - width / 2;
    if (x <= v.left_axis || x + width >= v.right_axis) continue;
    int last_y = v.plot_bottom - v.note_bottom_offset;  // the last line's bottom row
    if (!place.bottom) {
      int top = v.plot_top + v.note_bottom_offset;
      if (x < v.title_right && x + width > v.title_left)
        top = std::max(top, v.title_bottom + v.note_bottom_offset);
      last_y = top + height;
    }
    const PixelBox block{x - 2, last_y - height, x + width, last_y};
    if (block.top <= v.plot_top || block.bottom >= v.plot_bottom) continue;
    const PixelBox clear{block.left - margin, block.top - margin, block.right + margin,
                    block.bottom + margin};
    bool taken = false;
    for (const auto& c : curves) {
      for (std::size_t i = 0; i < c.size() && !taken; ++i)
        taken = crosses(c[i], c[i + 1 < c.size() ? i + 1 : i], clear);
      if (taken) break;
    }
    if (taken) continue;
    v.notes_x = x;
    v.notes_last_y = last_y;
    // Grid lines keep clear of the block and of the plot's edge it is on.
    v.notes_left = place.column == LEFT ? v.left_axis : block.left;
    v.notes_right = place.column == RIGHT ? v.right_axis : block.right;
    v.notes_top = place.bottom ? block.top : v.plot_top;
    v.notes_bottom = place.bottom ? v.plot_bottom : block.bottom;
    return;
  }
  // Below the time labels, the plot shorter by the block.
  v.notes_below = true;
  v.plot_bottom -= height + v.note_bottom_offset;
  v.notes_x = v.left_axis + v.note_indent;
  v.notes_last_y = d.max_y() - v.note_bottom_offset;
  v.notes_left = v.notes_right = v.left_axis;
  v.notes_top = v.notes_bottom = d.max_y() + 1;
}

int note_line_bottom(GraphView& v, std::size_t i, std::size_t count) {
  const int line = v.device().text_height("H") + 2;
  return v.notes_last_y - line * static_cast<int>(count - i - 1);
}

void notes(GraphView& v, const std::vector<std::string>& notes) {
  Graphics& d = v.device();
  label_style(v);
  d.set_text_justify(HJustify::LEFT, VJustify::BOTTOM);
  for (std::size_t i = 0; i < notes.size(); ++i)
    draw_text(v, v.notes_x, note_line_bottom(v, i, notes.size()), notes[i]);
}

void horizontal_grid(GraphView& v, int y, std::uint16_t pattern) {
  if (y == v.plot_bottom) return;
  Graphics& d = v.device();
  d.set_line_style(pattern, v.line_thickness);
  auto piece = [&](int from, int to) {
    if (y < v.title_bottom) {
      if (from <= std::min(v.title_left, to)) d.line(from, y, std::min(v.title_left, to), y);
      if (std::max(v.title_right, from) <= to) d.line(std::max(v.title_right, from), y, to, y);
    } else if (from <= to) {
      d.line(from, y, to, y);
    }
  };
  const int start = v.left_axis + 1, end = v.right_axis - 1;
  if (y > v.notes_top && y <= v.notes_bottom) {
    piece(start, std::min(end, v.notes_left - 1));
    piece(std::max(start, v.notes_right), end);
  } else {
    piece(start, end);
  }
  d.set_line_style(SOLID_LINE, v.line_thickness);
}

void x_axis(GraphView& v, const std::vector<XTick>& ticks) {
  Graphics& d = v.device();
  use_colour(v, v.text_colour);
  label_style(v);
  d.set_text_justify(HJustify::CENTRE, VJustify::TOP);
  const int bottom = v.plot_bottom;
  const int tick = v.time_tick;
  for (const XTick& t : ticks) {
    const int x = t.x;
    d.set_line_style(SOLID_LINE, v.line_thickness);
    d.line(x, bottom + 1, x, bottom + tick + 1);
    for (int mx : t.minors) d.line(mx, bottom + 1, mx, bottom + tick / 2 + 1);
    if (x != v.left_axis && x != v.right_axis) {
      const int from = v.title_left < x && x < v.title_right ? v.title_bottom : v.plot_top + 1;
      d.set_line_style(TIME_GRID, v.line_thickness);
      if (v.notes_left < x && x < v.notes_right) {
        if (from <= std::min(v.notes_top, bottom - 1)) d.line(x, from, x, std::min(v.notes_top, bottom - 1));
        if (std::max(from, v.notes_bottom) <= bottom - 1) d.line(x, std::max(from, v.notes_bottom), x, bottom - 1);
      } else if (from <= bottom - 1) {
        d.line(x, from, x, bottom - 1);
      }
      d.set_line_style(SOLID_LINE, v.line_thickness);
    }
    draw_text(v, x, bottom + tick + v.time_label_gap, t.label);
  }
}

void y_axis(GraphView& v, int slot, const VoltageScale& s,
            const std::function<std::string(double)>& label, const std::vector<std::string>& heading) {
  Graphics& d = v.device();
  v.voltage_minimum[slot] = s.minimum;
  v.voltage_maximum[slot] = s.maximum;

  label_style(v);
  const int tick = v.voltage_tick;
  int major_from, major_to, minor_from, minor_to, label_x;
  if (slot == 0) {
    major_from = v.left_axis - tick - 1;
    minor_from = v.left_axis - tick / 2 - 1;
    major_to = minor_to = v.left_axis - 1;
    label_x = v.left_axis - tick - 1 - v.label_gap;
    d.set_text_justify(HJustify::RIGHT, VJustify::CENTRE);
  } else {
    major_from = minor_from = v.right_axis;
    major_to = v.right_axis + tick;
    minor_to = v.right_axis + tick / 2;
    label_x = v.right_axis + tick + v.label_gap;
    d.set_text_justify(HJustify::LEFT, VJustify::CENTRE);
  }
  if (!heading.empty()) {
    const int th = d.text_height(heading[0]);
    for (std::size_t i = 0; i < heading.size() && i < 2; ++i)
      draw_text(v, label_x, v.plot_top + (2 + static_cast<int>(i)) * (th + 2), heading[i]);
  }

  d.set_line_style(SOLID_LINE, v.line_thickness);
  // By index, so that the steps do not drift; a few dozen at most.
  for (int i = 0; i < 1000; ++i) {
    const double value = s.minimum + i * s.step;
    if (!(value < s.maximum + s.minor)) break;
    const int y = graph_y(v, slot, value);
    d.line(major_from, y, major_to, y);
    for (int k = 1; k < 10; ++k) {
      const double minor = value + k * s.minor;
      if (!(minor < s.maximum - s.minor * 1e-3)) break;
      const int my = graph_y(v, slot, minor);
      d.line(minor_from, my, minor_to, my);
    }
    horizontal_grid(v, y, slot == 0 ? LEFT_GRID : RIGHT_GRID);
    draw_text(v, label_x, y, label(value));
  }
}

void draw_marker(Graphics& d, int kind, int x, int y, int r) {
  switch (((kind % MARKER_KINDS) + MARKER_KINDS) % MARKER_KINDS) {
    case 0:
      d.circle(x, y, r);
      break;
    case 1:
      d.line(x - r, y - r, x + r, y + r);
      d.line(x - r, y + r, x + r, y - r);
      break;
    case 2:
      d.rectangle(x - r, y - r, x + r, y + r);
      break;
    case 3: {
      const std::array<Point, 4> t = {{{x, y - r}, {x + r, y + r}, {x - r, y + r}, {x, y - r}}};
      d.polyline(t);
      break;
    }
    case 4:
      d.line(x - r, y, x + r, y);
      d.line(x, y - r, x, y + r);
      break;
    case 5: {
      const std::array<Point, 5> m = {{{x, y - r}, {x + r, y}, {x, y + r}, {x - r, y}, {x, y - r}}};
      d.polyline(m);
      break;
    }
    case 6:
      d.line(x - r, y - r, x + r, y + r);
      d.line(x - r, y + r, x + r, y - r);
      d.line(x - r, y, x + r, y);
      d.line(x, y - r, x, y + r);
      break;
    default: {
      const std::array<Point, 4> t = {{{x, y + r}, {x + r, y - r}, {x - r, y - r}, {x, y + r}}};
      d.polyline(t);
    }
  }
}

}  // namespace zel
