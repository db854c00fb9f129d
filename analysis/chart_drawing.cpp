#include "analysis/chart_drawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <ostream>

#include "analysis/calendar.h"
#include "analysis/graph_drawing.h"
#include "analysis/graph_layout.h"
#include "analysis/graph_scales.h"
#include "analysis/graph_text.h"
#include "analysis/results_data.h"
#include "platform/picture_display.h"

namespace zel {

namespace {

// Reference lines dashed, fitted trends in shorter dashes.
constexpr std::uint16_t REFERENCE_LINE = 0x00FF;
constexpr std::uint16_t TREND_LINE = 0x0F0F;
// Where a trend crosses its threshold: dots two pixels apart.
constexpr std::uint16_t MARK_LINE = 0x1111;
// Markers along a curve.
constexpr int MARKERS_PER_CURVE = 5;

// Told apart on the black screen and on white paper alike.
constexpr std::array<int, 8> COLOURS = {2, 4, 9, 5, 6, 3, 13, 12};

int to_pixel(double p) {
  if (!std::isfinite(p)) return 0;
  return static_cast<int>(std::clamp(p, -1e6, 1e6));
}

// The horizontal scale: its range and the labelled ticks in it.
struct XScale {
  double minimum = 0, maximum = 1;
  std::vector<std::pair<double, std::string>> ticks;
  std::vector<double> minors;
};

int chart_x(const GraphView& v, const XScale& s, double x) {
  if (!(s.maximum > s.minimum)) return v.left_axis;
  return to_pixel(v.left_axis + (x - s.minimum) / (s.maximum - s.minimum) * (v.right_axis - v.left_axis) + 0.5);
}

XScale seconds_scale(double hi) {
  XScale x;
  TimeScale s = time_scale(0, static_cast<std::int64_t>(std::ceil(hi)));
  x.minimum = static_cast<double>(s.minimum);
  x.maximum = static_cast<double>(s.maximum);
  for (std::int64_t t = s.minimum; t <= s.maximum; t += s.major) {
    x.ticks.emplace_back(static_cast<double>(t), time_label(t, s, t + s.major > s.maximum));
    if (t < s.maximum)
      for (std::int64_t m = t + s.minor; m < t + s.major; m += s.minor) x.minors.push_back(static_cast<double>(m));
  }
  return x;
}

XScale round_x_scale(double lo, double hi, const std::string& unit, bool whole = false) {
  XScale x;
  VoltageScale s = round_scale(lo, hi);
  // Whole cycles only.
  if (whole && s.step < 1) {
    s.step = 1;
    s.minor = 1;
    s.minimum = std::floor(s.minimum);
    s.maximum = std::ceil(s.maximum);
  }
  x.minimum = s.minimum;
  x.maximum = s.maximum;
  for (int i = 0; i < 1000; ++i) {
    const double value = s.minimum + i * s.step;
    if (value > s.maximum + s.step * 1e-6) break;
    const bool last = value + s.step > s.maximum + s.step * 1e-6;
    x.ticks.emplace_back(value, scale_label(value, s) + (last ? unit : ""));
    if (!last)
      for (int k = 1; value + k * s.minor < value + s.step - s.minor * 1e-6; ++k) x.minors.push_back(value + k * s.minor);
  }
  return x;
}

// Dates: minutes or hours apart ("21:40"), days ("12/25"), months
// ("2026/12") or years ("2027"), at most six labels.
XScale date_scale(double lo, double hi) {
  XScale x;
  const double span = hi - lo;
  x.minimum = lo;
  x.maximum = hi;
  struct Step {
    double days;
    int months;  // calendar months instead of days
  };
  static constexpr double M = 1.0 / 1440.0;
  static constexpr Step STEPS[] = {
      {M, 0},       {2 * M, 0},    {5 * M, 0},    {10 * M, 0},  {15 * M, 0},  {30 * M, 0},
      {60 * M, 0},  {120 * M, 0},  {180 * M, 0},  {360 * M, 0}, {720 * M, 0}, {1, 0},
      {2, 0},       {7, 0},        {14, 0},       {0, 1},       {0, 2},       {0, 3},
      {0, 6},       {0, 12},       {0, 24},       {0, 60},      {0, 120},     {0, 240},
      {0, 600},     {0, 1200},     {0, 2400},     {0, 6000},    {0, 12000},
  };
  const Step* step = &STEPS[std::size(STEPS) - 1];
  for (const Step& s : STEPS) {
    const double days = s.months ? s.months * 30.44 : s.days;
    if (span / days <= 5.5) {
      step = &s;
      break;
    }
  }
  if (step->months == 0) {
    const double first = std::ceil(lo / step->days - 1e-9) * step->days;
    for (double t = first; t <= hi + 1e-9 && x.ticks.size() < 100; t += step->days) {
      std::string text = day_text(t, true);
      x.ticks.emplace_back(t, step->days < 1 ? text.substr(11) : text.substr(5, 5));
    }
    return x;
  }
  CivilDate d = civil_from_days(static_cast<std::int64_t>(std::floor(lo)));
  long month = d.year * 12L + (d.month - 1);
  month -= month % step->months;
  for (int guard = 0; guard < 200 && x.ticks.size() < 100; ++guard, month += step->months) {
    const CivilDate at{static_cast<int>(month / 12), static_cast<int>(month % 12) + 1, 1};
    const double t = static_cast<double>(days_from_civil(at));
    if (t > hi) break;
    if (t < lo) continue;
    const std::string text = day_text(t, false);
    x.ticks.emplace_back(t, step->months < 12 ? text.substr(0, 7) : text.substr(0, 4));
  }
  return x;
}

// The segment from a to b clipped to the plot; false when none of it is in.
bool clip(const GraphView& v, Point& a, Point& b) {
  return clip_segment(a, b, {v.left_axis, v.plot_top, v.right_axis, v.plot_bottom});
}

class ChartPainter {
 public:
  ChartPainter(GraphView& v, Chart& c) : v_(v), c_(c), d_(v.device()) {}

  bool bounds(std::ostream& err);
  void draw();

 private:
  int px(double x) const { return chart_x(v_, xs_, x); }
  int py(double y) const { return graph_y(v_, 0, y); }
  std::vector<std::vector<Point>> pixels() const;
  std::pair<Point, Point> line_ends(const ChartLine& l) const;
  void legend_and_notes();
  void curves();
  void lines_and_marks();
  int colour_of(int series) const { return series < 0 ? v_.text_colour : series_colour(static_cast<std::size_t>(series)); }

  GraphView& v_;
  Chart& c_;
  Graphics& d_;
  XScale xs_;
  VoltageScale ys_;
  std::vector<std::string> notes_;
  std::size_t legend_lines_ = 0;  // of notes_, the first ones
};

bool ChartPainter::bounds(std::ostream& err) {
  double x_lo = std::numeric_limits<double>::infinity(), x_hi = -x_lo, y_lo = x_lo, y_hi = -x_lo;
  auto take = [&](double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    x_lo = std::min(x_lo, x);
    x_hi = std::max(x_hi, x);
    y_lo = std::min(y_lo, y);
    y_hi = std::max(y_hi, y);
  };
  for (const ChartSeries& s : c_.series)
    for (const ChartPoint& p : s.points) take(p.x, p.y);
  const bool from_zero = c_.x_axis == ChartAxis::Seconds || c_.x_axis == ChartAxis::MilliampHours;
  if (!std::isfinite(x_lo) || (from_zero && !(x_hi > 0))) {
    err << SINGLE_POINT_MESSAGE << std::flush;
    return false;
  }
  for (const ChartLine& l : c_.lines) {
    if (std::isfinite(l.y0)) y_lo = std::min(y_lo, l.y0), y_hi = std::max(y_hi, l.y0);
    if (!l.across) take(l.x1, l.y1);
  }
  for (const ChartMark& m : c_.marks) take(m.x, m.y);
  for (const ChartPoint& p : c_.reach) take(p.x, p.y);
  switch (c_.x_axis) {
    case ChartAxis::Seconds: xs_ = seconds_scale(x_hi); break;
    case ChartAxis::MilliampHours: xs_ = round_x_scale(0, x_hi, "mAh"); break;
    case ChartAxis::Cycles: xs_ = round_x_scale(std::min(0.0, x_lo), std::max(x_hi, 1.0), " cycles", true); break;
    default: {
      double pad = (x_hi - x_lo) * 0.04;
      if (!(pad > 0)) pad = 0.5;
      xs_ = date_scale(x_lo - pad, x_hi + pad);
    }
  }
  if (c_.y_axis == ChartAxis::Volts) {
    ys_ = voltage_scale(y_lo, y_hi);
  } else {
    // From nothing, with room above the highest value for what is written there.
    y_lo = std::min(y_lo, 0.0);
    ys_ = round_scale(y_lo, y_hi + (y_hi - y_lo) * 0.08);
  }
  v_.voltage_minimum[0] = ys_.minimum;
  v_.voltage_maximum[0] = ys_.maximum;
  return true;
}

std::pair<Point, Point> ChartPainter::line_ends(const ChartLine& l) const {
  if (l.across) return {{v_.left_axis, py(l.y0)}, {v_.right_axis, py(l.y0)}};
  return {{px(l.x0), py(l.y0)}, {px(l.x1), py(l.y1)}};
}

std::vector<std::vector<Point>> ChartPainter::pixels() const {
  std::vector<std::vector<Point>> all;
  for (const ChartSeries& s : c_.series) {
    if (s.joined) {
      std::vector<Point>& pts = all.emplace_back();
      for (const ChartPoint& p : s.points) pts.push_back({px(p.x), py(p.y)});
    } else {
      for (const ChartPoint& p : s.points) all.push_back({{px(p.x), py(p.y)}});
    }
  }
  for (const ChartLine& l : c_.lines) {
    auto [a, b] = line_ends(l);
    if (clip(v_, a, b)) all.push_back({a, b});
  }
  // A mark's dotted line keeps clear of the notes as the grid does.
  for (const ChartMark& m : c_.marks) all.push_back({{px(m.x), py(m.y)}});
  return all;
}

void ChartPainter::legend_and_notes() {
  label_style(v_);
  d_.set_text_justify(HJustify::LEFT, VJustify::BOTTOM);
  const int half = d_.text_height("H") / 2;
  const int at = d_.text_width("   ") / 2;
  for (std::size_t i = 0; i < notes_.size(); ++i) {
    const int bottom = note_line_bottom(v_, i, notes_.size());
    const bool legend = i < legend_lines_ && i < c_.series.size();
    use_colour(v_, legend ? series_colour(i) : v_.text_colour);
    draw_text(v_, v_.notes_x, bottom, notes_[i]);
    if (legend) {
      d_.set_line_style(SOLID_LINE, v_.line_thickness);
      draw_marker(d_, series_marker(i), v_.notes_x + at, bottom - half, marker_size(v_));
    }
  }
  use_colour(v_, v_.text_colour);
}

void ChartPainter::lines_and_marks() {
  label_style(v_);
  for (const ChartLine& l : c_.lines) {
    auto [a, b] = line_ends(l);
    if (!clip(v_, a, b)) continue;
    use_colour(v_, colour_of(l.series));
    d_.set_line_style(l.across ? REFERENCE_LINE : TREND_LINE, v_.line_thickness);
    d_.line(a.x, a.y, b.x, b.y);
    d_.set_line_style(SOLID_LINE, v_.line_thickness);
    if (l.label.empty()) continue;
    // Above its left end, clear of the curves' ends on the right.
    const Point end = a.x < b.x ? a : b;
    d_.set_text_justify(HJustify::LEFT, VJustify::BOTTOM);
    draw_text(v_, end.x + v_.note_indent, end.y - 2, l.label);
  }
  for (const ChartMark& m : c_.marks) {
    const int x = px(m.x), y = py(m.y);
    if (x < v_.left_axis || x > v_.right_axis) continue;
    use_colour(v_, colour_of(m.series));
    d_.set_line_style(MARK_LINE, v_.line_thickness);
    const int top = v_.plot_top + 1, bottom = v_.plot_bottom - 1;
    if (v_.notes_left < x && x < v_.notes_right) {
      if (top <= std::min(v_.notes_top, bottom)) d_.line(x, top, x, std::min(v_.notes_top, bottom));
      if (std::max(top, v_.notes_bottom) <= bottom) d_.line(x, std::max(top, v_.notes_bottom), x, bottom);
    } else {
      d_.line(x, top, x, bottom);
    }
    d_.set_line_style(SOLID_LINE, v_.line_thickness);
    if (y >= v_.plot_top && y <= v_.plot_bottom) d_.circle(x, y, marker_size(v_));
    if (m.label.empty()) continue;
    // Beside the line, on the side with room.
    const bool left = x > (v_.left_axis + v_.right_axis) / 2;
    d_.set_text_justify(left ? HJustify::RIGHT : HJustify::LEFT, VJustify::TOP);
    draw_text(v_, left ? x - 3 : x + 3, std::max(v_.plot_top, v_.title_bottom) + 2, m.label);
  }
  use_colour(v_, v_.text_colour);
}

void ChartPainter::curves() {
  label_style(v_);
  d_.set_line_style(SOLID_LINE, v_.line_thickness);
  const int size = marker_size(v_);
  const double span = xs_.maximum - xs_.minimum;
  const std::size_t n = c_.series.size();
  for (std::size_t i = 0; i < n; ++i) {
    const ChartSeries& s = c_.series[i];
    use_colour(v_, series_colour(i));
    int next = 0;
    bool first = true;
    for (const ChartPoint& p : s.points) {
      const int x = px(p.x), y = py(p.y);
      if (s.joined && !first)
        d_.line_to(x, y);
      else
        d_.move_to(x, y);
      first = false;
      bool mark = s.marker_each_point;
      // A few markers along the curve, at places of their own for each.
      while (!s.marker_each_point && next < MARKERS_PER_CURVE &&
             p.x >= xs_.minimum + span * (next + (i + 1.0) / (n + 1.0)) / MARKERS_PER_CURVE) {
        mark = true;
        ++next;
      }
      if (mark) {
        draw_marker(d_, series_marker(i), x, y, size);
        d_.move_to(x, y);
      }
    }
  }
  use_colour(v_, v_.text_colour);
}

void ChartPainter::draw() {
  begin_graph(v_);

  // The legend, a line for curves beyond it, the chart's notes.
  const std::size_t n = c_.series.size();
  const std::size_t shown = n > MAX_LEGEND_LINES ? MAX_LEGEND_LINES - 1 : n;
  for (std::size_t i = 0; i < shown; ++i) notes_.push_back(("   " + c_.series[i].legend).substr(0, NOTE_LINE_CHARS));
  legend_lines_ = shown;
  if (shown < n) notes_.push_back("   ... and " + std::to_string(n - shown) + " more");
  for (const std::string& note : c_.notes) notes_.push_back(note.substr(0, NOTE_LINE_CHARS));
  if (!c_.title.empty()) notes_.push_back(OWNERSHIP_NOTICE);

  title_layout(v_, c_.title);
  place_notes(v_, notes_, pixels(), 2 + marker_size(v_));
  frame(v_);
  title(v_, c_.title);
  legend_and_notes();
  use_colour(v_, v_.text_colour);
  y_axis(v_, 0, ys_,
         c_.y_axis == ChartAxis::Volts
             ? std::function<std::string(double)>(voltage_label)
             : [this](double y) { return scale_label(y, ys_) + "%"; },
         {});
  std::vector<XTick> ticks;
  std::size_t m = 0;
  for (std::size_t i = 0; i < xs_.ticks.size(); ++i) {
    XTick& t = ticks.emplace_back();
    t.x = px(xs_.ticks[i].first);
    t.label = xs_.ticks[i].second;
    const double until = i + 1 < xs_.ticks.size() ? xs_.ticks[i + 1].first : xs_.maximum;
    while (m < xs_.minors.size() && xs_.minors[m] < until) {
      if (xs_.minors[m] > xs_.ticks[i].first) t.minors.push_back(px(xs_.minors[m]));
      ++m;
    }
  }
  x_axis(v_, ticks);
  lines_and_marks();
  curves();
}

}  // namespace

int series_colour(std::size_t i) { return COLOURS[i % COLOURS.size()]; }

int series_marker(std::size_t i) {
  return static_cast<int>((i + i / MARKER_KINDS) % MARKER_KINDS);
}

int draw_chart(GraphView& v, Chart& chart, std::ostream& err) {
  ChartPainter painter(v, chart);
  if (!painter.bounds(err)) {
    if (v.shown) v.shown->close();
    v.shown.reset();
    v.graphics_ready = false;
    return GRAPH_SINGLE_POINT;
  }
  painter.draw();
  return GRAPH_DRAWN;
}

}  // namespace zel
