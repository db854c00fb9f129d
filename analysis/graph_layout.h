// The pieces every graph is drawn from, whatever its curves are: the frame
// and its axes, the title or the program's notice, the note block where the
// curves leave room, dotted grid lines that keep clear of both, the tick
// marks and labels of a horizontal and a vertical axis, and the markers.
// The discharge curve graph (graph_drawing.h) and the charts of several
// curves (chart_drawing.h) draw with them alike.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "analysis/graph_scales.h"
#include "analysis/graph_view.h"

namespace zel {

// The grid lines' dots: of the left axis, the right axis, the time axis.
constexpr std::uint16_t LEFT_GRID = 0x3030;
constexpr std::uint16_t RIGHT_GRID = 0x1010;
constexpr std::uint16_t TIME_GRID = 0x0001;

void use_colour(GraphView& v, int colour);
void label_style(GraphView& v);
void title_style(GraphView& v);

// The drawing colour as a fresh device has it unless there is colour (the
// screen's highest colour, a printer's ink), the title's style and the
// frame's layout: how every graph begins.
void begin_graph(GraphView& v);

// The plot's frame: room for the labels beside and below it.
void frame_layout(GraphView& v);
void frame(GraphView& v);

// The title's style (narrowed to fit) and the area grid lines keep clear of;
// then the title, or the notice when there is none.
void title_layout(GraphView& v, const std::string& title);
void title(GraphView& v, const std::string& title);

// Where the note block goes: a place the curves (in pixels) do not cross,
// `margin` pixels clear of them, else below the time axis.
void place_notes(GraphView& v, const std::vector<std::string>& notes,
                 const std::vector<std::vector<Point>>& curves, int margin);
// The note lines where place_notes put them; the bottom row of line i.
void notes(GraphView& v, const std::vector<std::string>& notes);
int note_line_bottom(GraphView& v, std::size_t i, std::size_t count);

// The part of the segment from a to b inside the box (clipped as Liang and
// Barsky do); false when none of it is.
struct PixelBox {
  int left, top, right, bottom;
};
bool clip_segment(Point& a, Point& b, const PixelBox& box);

// A dotted line across the plot that leaves the title and the notes clear.
void horizontal_grid(GraphView& v, int y, std::uint16_t pattern);

// A labelled tick of the horizontal axis, with the minor ticks up to the
// next one.
struct XTick {
  int x = 0;
  std::string label;
  std::vector<int> minors;
};
// Ticks, dotted grid lines (clear of the title and notes) and labels below
// the plot, in the text colour.
void x_axis(GraphView& v, const std::vector<XTick>& ticks);

// Ticks, grid lines and labels of an axis slot (0 left, 1 right) over the
// scale (which the slot's minimum and maximum become), with up to two words
// above the labels.
void y_axis(GraphView& v, int slot, const VoltageScale& scale,
            const std::function<std::string(double)>& label, const std::vector<std::string>& heading);

// The markers that tell curves apart: 0 a circle, 1 an X, then a square, a
// triangle, a plus, a diamond, a star and a triangle upside down.
constexpr int MARKER_KINDS = 8;
void draw_marker(Graphics& d, int kind, int x, int y, int size);

}  // namespace zel
