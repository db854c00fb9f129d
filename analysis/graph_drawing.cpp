#include "analysis/graph_drawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/graph_scales.h"
#include "analysis/graph_text.h"
#include "platform/picture_display.h"
#include "ui/field_entry.h"

namespace zel {

namespace {

constexpr std::uint16_t LEFT_GRID = 0x3030;
constexpr std::uint16_t RIGHT_GRID = 0x1010;
constexpr std::uint16_t TIME_GRID = 0x0001;

constexpr const char* WIDEST_VOLTAGE = "12.8V";
constexpr const char* TALLEST_TIME = "60min";

// Pixel positions far outside any device still fit an int.
int to_pixel(double p) {
  if (!std::isfinite(p)) return 0;
  return static_cast<int>(std::clamp(p, -1e6, 1e6));
}

bool in_range(const ChannelBlock& b, std::int32_t t) {
  return t >= b.range_start && t <= b.range_end;
}

// A point that has a voltage to draw.
bool drawable(const PlotPoint& p) {
  return p.voltage != -1.0f && std::isfinite(p.voltage);
}

std::size_t point_count(const ResultsData& r) {
  return std::min<std::size_t>(r.num_plot_points, NUMBERRECORDS);
}

void use_colour(GraphView& v, int colour) {
  if (v.colour) v.device().set_colour(colour);
}

void label_style(GraphView& v) {
  if (!set_graph_text_style(v, v.label_font, v.label_size, v.label_mode)) v.device().result();
}

// Every drawn channel's voltages and the time its points span; a channel
// without a point to draw loses its axis.
void find_ranges(GraphView& v, const ResultsData& r) {
  v.time_minimum = 0;
  v.time_maximum = 0;
  for (std::size_t c = 0; c < NUM_CHAN; ++c) {
    int slot = v.axis_slot[c];
    if (slot == NO_SLOT) continue;
    const ChannelBlock& b = r.channels[c];
    bool found = false;
    double hi = 0, lo = 0;
    std::int64_t last = 0;
    for (std::size_t i = 0; i < point_count(r); ++i) {
      const PlotPoint& p = b.points[i];
      if (!drawable(p) || !in_range(b, p.time)) continue;
      // From the first point on: starting from fixed bounds would keep
      // every real channel from being drawn.
      if (!found) {
        hi = lo = p.voltage;
        found = true;
      }
      hi = std::max(hi, static_cast<double>(p.voltage));
      lo = std::min(lo, static_cast<double>(p.voltage));
      last = static_cast<std::int64_t>(p.time) - b.range_start;
    }
    if (!found) {
      v.axis_slot[c] = NO_SLOT;
      continue;
    }
    v.voltage_maximum[slot] = hi;
    v.voltage_minimum[slot] = lo;
    v.time_maximum = std::max(v.time_maximum, last);
  }
}

void share_scale(GraphView& v) {
  bool any = false;
  double hi = 0, lo = 0;
  for (int slot : v.axis_slot) {
    if (slot == NO_SLOT) continue;
    if (!any) {
      hi = v.voltage_maximum[slot];
      lo = v.voltage_minimum[slot];
      any = true;
    }
    hi = std::max(hi, v.voltage_maximum[slot]);
    lo = std::min(lo, v.voltage_minimum[slot]);
  }
  for (int slot : v.axis_slot)
    if (slot != NO_SLOT) {
      v.voltage_maximum[slot] = hi;
      v.voltage_minimum[slot] = lo;
    }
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

// The title's style (narrowed to fit) and the area grid lines keep clear of.
void title_layout(GraphView& v, const ResultsData& r) {
  Graphics& d = v.device();
  if (!set_graph_text_style(v, v.title_font, v.title_height, v.title_mode)) d.result();
  d.set_text_justify(HJustify::CENTRE, VJustify::TOP);
  int w = d.text_width(OWNERSHIP_NOTICE);
  const int notice_height = d.text_height(OWNERSHIP_NOTICE);
  if (!r.title.empty()) {
    d.fit_text_width(r.title, v.right_axis - v.left_axis - 10);
    w = std::max(w, d.text_width(r.title));
  }
  v.title_left = d.max_x() / 2 - w / 2 - 4;
  v.title_right = d.max_x() / 2 + w / 2 + 2;
  v.title_bottom = notice_height + 4;
}

void title(GraphView& v, const ResultsData& r) {
  use_colour(v, v.text_colour);
  title_layout(v, r);
  draw_text(v, (v.left_axis + v.right_axis) / 2, 0, r.title.empty() ? OWNERSHIP_NOTICE : r.title);
}

struct Box {
  int left, top, right, bottom;
};

// Whether the segment from a to b passes through the box (clipped as
// Liang and Barsky do).
bool crosses(Point a, Point b, const Box& box) {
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
  return true;
}

bool told_by_markers(const GraphView& v) {
  int drawn = 0;
  for (int slot : v.axis_slot) drawn += slot != NO_SLOT;
  return drawn == 2 && (!v.colour || v.grey);
}

// Where the curves will run, in pixels, with the scales the axes will get.
std::vector<std::vector<Point>> curve_pixels(GraphView& v, const ResultsData& r) {
  const auto v_min = v.voltage_minimum, v_max = v.voltage_maximum;
  const auto t_min = v.time_minimum, t_max = v.time_maximum;
  for (std::size_t c = 0; c < NUM_CHAN; ++c) {
    const int slot = v.axis_slot[c];
    if (slot == NO_SLOT) continue;
    VoltageScale s = voltage_scale(v.voltage_minimum[slot], v.voltage_maximum[slot]);
    v.voltage_minimum[slot] = s.minimum;
    v.voltage_maximum[slot] = s.maximum;
  }
  TimeScale ts = time_scale(v.time_minimum, v.time_maximum);
  v.time_minimum = ts.minimum;
  v.time_maximum = ts.maximum;
  std::vector<std::vector<Point>> curves;
  for (std::size_t c = 0; c < NUM_CHAN; ++c) {
    const int slot = v.axis_slot[c];
    if (slot == NO_SLOT) continue;
    const ChannelBlock& b = r.channels[c];
    std::vector<Point>& pts = curves.emplace_back();
    for (std::size_t i = 0; i < point_count(r); ++i) {
      const PlotPoint& p = b.points[i];
      if (!in_range(b, p.time) || !drawable(p)) continue;
      pts.push_back({graph_x(v, static_cast<std::int64_t>(p.time) - b.range_start),
                     graph_y(v, slot, p.voltage)});
    }
  }
  v.voltage_minimum = v_min;
  v.voltage_maximum = v_max;
  v.time_minimum = t_min;
  v.time_maximum = t_max;
  return curves;
}

// The note block goes where no curve runs: in the lower left as long as the
// curves leave it free, else in another corner or in the middle of the top
// or bottom edge, and when every place is taken below the time axis, where
// the plot makes room for it. Sets the notes' area and where they go.
void place_notes(GraphView& v, const ResultsData& r) {
  Graphics& d = v.device();
  label_style(v);
  const int n = static_cast<int>(r.notes.size());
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
  for (const std::string& note : r.notes) widest = std::max(widest, d.text_width(note));
  const int width = widest + 2, height = line * n;
  const auto curves = curve_pixels(v, r);
  const int margin = 2 + (told_by_markers(v) ? marker_size(v) : 0);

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
    const Box block{x - 2, last_y - height, x + width, last_y};
    if (block.top <= v.plot_top || block.bottom >= v.plot_bottom) continue;
    const Box clear{block.left - margin, block.top - margin, block.right + margin,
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

void notes(GraphView& v, const ResultsData& r) {
  Graphics& d = v.device();
  label_style(v);
  d.set_text_justify(HJustify::LEFT, VJustify::BOTTOM);
  const int n = static_cast<int>(r.notes.size());
  const int line = d.text_height("H") + 2;
  for (int i = 0; i < n; ++i)
    draw_text(v, v.notes_x, v.notes_last_y - line * (n - i - 1), r.notes[static_cast<std::size_t>(i)]);
}

// A dotted line across the plot that leaves the title and the notes clear.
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

void voltage_axis(GraphView& v, std::size_t channel) {
  Graphics& d = v.device();
  const int slot = v.axis_slot[channel];
  VoltageScale s = voltage_scale(v.voltage_minimum[slot], v.voltage_maximum[slot]);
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
  const int th = d.text_height("CHAN");
  draw_text(v, label_x, v.plot_top + 2 * th + 4, "CHAN");
  draw_text(v, label_x, v.plot_top + 3 * th + 6, channel == 0 ? "ONE" : "TWO");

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
    draw_text(v, label_x, y, voltage_label(value));
  }
}

void time_axis(GraphView& v) {
  Graphics& d = v.device();
  use_colour(v, v.text_colour);
  TimeScale s = time_scale(v.time_minimum, v.time_maximum);
  v.time_minimum = s.minimum;
  v.time_maximum = s.maximum;

  label_style(v);
  d.set_text_justify(HJustify::CENTRE, VJustify::TOP);
  const int bottom = v.plot_bottom;
  const int tick = v.time_tick;
  for (std::int64_t t = s.minimum; t <= s.maximum; t += s.major) {
    const int x = graph_x(v, t);
    d.set_line_style(SOLID_LINE, v.line_thickness);
    d.line(x, bottom + 1, x, bottom + tick + 1);
    if (t < s.maximum)
      for (std::int64_t m = t + s.minor; m < t + s.major; m += s.minor) {
        const int mx = graph_x(v, m);
        d.line(mx, bottom + 1, mx, bottom + tick / 2 + 1);
      }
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
    draw_text(v, x, bottom + tick + v.time_label_gap, time_label(t, s, t + s.major > s.maximum));
  }
}

void circle_marker(Graphics& d, int x, int y, int r) { d.circle(x, y, r); }

void x_marker(Graphics& d, int x, int y, int r) {
  d.line(x - r, y - r, x + r, y + r);
  d.line(x - r, y + r, x + r, y - r);
}

void curves(GraphView& v, const ResultsData& r, std::int64_t span) {
  Graphics& d = v.device();
  label_style(v);
  d.set_line_style(SOLID_LINE, v.line_thickness);
  const int size = marker_size(v);
  const bool markers = told_by_markers(v);
  if (markers) {
    const int y = v.plot_top + 4 * d.text_height("H") + 8;
    use_colour(v, v.curve_colour[0]);
    circle_marker(d, 2 * v.left_axis / 3, y, size);
    use_colour(v, v.curve_colour[1]);
    x_marker(d, v.right_axis + v.left_axis / 3, y, size);
  }
  static constexpr std::array<std::array<int, 6>, 2> THRESHOLDS = {
      {{1, 4, 7, 10, 13, 16}, {2, 5, 8, 11, 14, 17}}};
  for (std::size_t c = 0; c < NUM_CHAN; ++c) {
    const int slot = v.axis_slot[c];
    if (slot == NO_SLOT) continue;
    use_colour(v, v.curve_colour[c]);
    const ChannelBlock& b = r.channels[c];
    std::size_t next = 0;
    bool first = true;
    for (std::size_t i = 0; i < point_count(r); ++i) {
      const PlotPoint& p = b.points[i];
      // A point without a reading has nowhere to go on the axis.
      if (!in_range(b, p.time) || !drawable(p)) continue;
      const std::int64_t t = static_cast<std::int64_t>(p.time) - b.range_start;
      const int x = graph_x(v, t), y = graph_y(v, slot, p.voltage);
      if (first) {
        d.move_to(x, y);
        first = false;
      } else {
        d.line_to(x, y);
      }
      if (!markers) continue;
      bool reached = false;
      while (next < THRESHOLDS[c].size() && t * 16 >= span * THRESHOLDS[c][next]) {
        reached = true;
        ++next;
      }
      if (reached) {
        if (c == 0)
          circle_marker(d, x, y, size);
        else
          x_marker(d, x, y, size);
        d.move_to(x, y);
      }
    }
  }
}

}  // namespace

int graph_y(const GraphView& v, int slot, double volts) {
  const double lo = v.voltage_minimum[slot], hi = v.voltage_maximum[slot];
  if (!(hi > lo)) return v.plot_bottom;
  return to_pixel(v.plot_bottom + (v.plot_top - v.plot_bottom) * (volts - lo) / (hi - lo) + 0.5);
}

int graph_x(const GraphView& v, std::int64_t seconds) {
  if (v.time_maximum <= v.time_minimum) return v.left_axis;
  return to_pixel(v.left_axis +
                  static_cast<double>(seconds - v.time_minimum) /
                      static_cast<double>(v.time_maximum - v.time_minimum) *
                      (v.right_axis - v.left_axis) +
                  0.5);
}

int marker_size(const GraphView& v) {
  // 3 on the screen, in proportion on larger pictures.
  if (v.label_font == BITMAP_FONT) return 3 * std::max(1, v.label_size);
  return std::max(3, v.label_size / 3);
}

int draw_graph(GraphView& v, ResultsData& r) {
  Graphics& d = v.device();
  int next = 0;
  for (std::size_t c = 0; c < NUM_CHAN; ++c) v.axis_slot[c] = r.display[c] ? next++ : NO_SLOT;
  find_ranges(v, r);
  if (v.time_maximum == v.time_minimum) {
    if (v.shown) v.shown->close();
    v.shown.reset();
    v.graphics_ready = false;
    r.err() << SINGLE_POINT_MESSAGE << std::flush;
    return GRAPH_SINGLE_POINT;
  }
  if (v.same_scale) share_scale(v);
  const std::int64_t span = v.time_maximum - v.time_minimum;

  // The drawing colour as a fresh device has it, unless there is colour: the
  // screen's highest colour, a printer's ink (its highest colour may be the
  // paper, as in a two-colour PCX picture).
  if (v.colour)
    d.set_colour(v.text_colour);
  else if (v.kind != PRINTER_VIEW)
    d.set_colour(d.max_colour());
  title_style(v);
  frame_layout(v);
  if (!r.title.empty()) add_note_line(r, OWNERSHIP_NOTICE);
  title_layout(v, r);
  place_notes(v, r);
  frame(v);
  title(v, r);
  notes(v, r);
  for (std::size_t c = 0; c < NUM_CHAN; ++c) {
    if (v.axis_slot[c] == NO_SLOT) continue;
    use_colour(v, v.curve_colour[c]);
    voltage_axis(v, c);
  }
  time_axis(v);
  curves(v, r, span);
  use_colour(v, v.text_colour);
  return GRAPH_DRAWN;
}

}  // namespace zel
