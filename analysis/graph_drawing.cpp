#include "analysis/graph_drawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/graph_layout.h"
#include "analysis/graph_scales.h"
#include "analysis/graph_text.h"
#include "platform/picture_display.h"
#include "ui/field_entry.h"

namespace zel {

namespace {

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

void voltage_axis(GraphView& v, std::size_t channel) {
  const int slot = v.axis_slot[channel];
  VoltageScale s = voltage_scale(v.voltage_minimum[slot], v.voltage_maximum[slot]);
  y_axis(v, slot, s, voltage_label, {"CHAN", channel == 0 ? "ONE" : "TWO"});
}

void time_axis(GraphView& v) {
  TimeScale s = time_scale(v.time_minimum, v.time_maximum);
  v.time_minimum = s.minimum;
  v.time_maximum = s.maximum;
  std::vector<XTick> ticks;
  for (std::int64_t t = s.minimum; t <= s.maximum; t += s.major) {
    XTick& tick = ticks.emplace_back();
    tick.x = graph_x(v, t);
    if (t < s.maximum)
      for (std::int64_t m = t + s.minor; m < t + s.major; m += s.minor) tick.minors.push_back(graph_x(v, m));
    tick.label = time_label(t, s, t + s.major > s.maximum);
  }
  x_axis(v, ticks);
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
    draw_marker(d, 0, 2 * v.left_axis / 3, y, size);
    use_colour(v, v.curve_colour[1]);
    draw_marker(d, 1, v.right_axis + v.left_axis / 3, y, size);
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
        draw_marker(d, c == 0 ? 0 : 1, x, y, size);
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

  // A printer's highest colour may be the paper, as in a two-colour PCX
  // picture: it draws in its ink.
  begin_graph(v);
  if (!r.title.empty()) add_note_line(r, OWNERSHIP_NOTICE);
  title_layout(v, r.title);
  place_notes(v, r.notes, curve_pixels(v, r), 2 + (told_by_markers(v) ? marker_size(v) : 0));
  frame(v);
  title(v, r.title);
  notes(v, r.notes);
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
