// A chart of several curves on one scale, drawn on any view as the
// discharge curve graph is drawn (the same frame, title, note block, grid
// and labels): the overlays of discharge curves (volts against time or
// against the charge delivered) and the capacity trend (per cent of the
// rating against the test date or the cycle count). Each curve has a
// colour and a marker of its own and a legend line among the notes; lines
// across the chart mark a cutoff, a threshold or a fitted trend.
#pragma once

#include <string>
#include <vector>

#include "analysis/graph_view.h"

namespace zel {

enum class ChartAxis {
  Seconds,        // since each curve's own start
  MilliampHours,  // the charge delivered
  Days,           // the date (calendar.h)
  Cycles,         // the cycles a battery has been through
  Volts,
  Percent,
};

struct ChartPoint {
  double x = 0, y = 0;
};

struct ChartSeries {
  std::string legend;  // its note line (CP437); empty: none
  std::vector<ChartPoint> points;
  bool marker_each_point = false;  // else a few markers along the curve
  bool joined = true;              // the points joined by lines
};

// A dashed straight line: across the whole width at y0 (a cutoff, a
// threshold), or from (x0, y0) to (x1, y1) (a fitted trend), clipped to
// the plot. In its series' colour, or the text colour (series -1).
struct ChartLine {
  bool across = true;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int series = -1;
  std::string label;  // written above its left end
};

// A point marked with a vertical dotted line and a label (where a trend
// crosses its threshold).
struct ChartMark {
  double x = 0, y = 0;
  int series = -1;
  std::string label;
};

struct Chart {
  std::string title;  // CP437; empty: the program's notice
  ChartAxis x_axis = ChartAxis::Seconds;
  ChartAxis y_axis = ChartAxis::Volts;
  std::vector<ChartSeries> series;
  std::vector<ChartLine> lines;
  std::vector<ChartMark> marks;
  std::vector<std::string> notes;  // after the legend lines
  // Values the axes reach besides the points (a crossing ahead).
  std::vector<ChartPoint> reach;
};

// At most this many legend lines; further curves share one line.
constexpr std::size_t MAX_LEGEND_LINES = 12;

// The colour of curve i, from the 16 PC colours; its marker is i, told
// apart from the first MARKER_KINDS * MARKER_KINDS curves by the pair.
int series_colour(std::size_t i);
int series_marker(std::size_t i);

// GRAPH_DRAWN, or GRAPH_SINGLE_POINT (graphics no longer ready, the message
// on `err`) when the curves span no time or charge.
int draw_chart(GraphView& v, Chart& chart, std::ostream& err);

}  // namespace zel
