// The discharge curves drawn on a view: the layout, the title or the
// program's notice, the note lines, a voltage axis per channel, the time
// axis, grid lines that keep clear of the title and the notes, the curves,
// and markers with a legend where there is no colour to tell them apart.
#pragma once

#include "analysis/graph_view.h"
#include "analysis/results_data.h"

namespace zel {

// The heading of a graph without a title, and a note line of every other.
constexpr const char* OWNERSHIP_NOTICE = "Zelotron III, (c) Veltrix Software";

constexpr const char* SINGLE_POINT_MESSAGE = "\nSorry, I can't process a single point.";

constexpr int GRAPH_DRAWN = 0;
constexpr int GRAPH_SINGLE_POINT = -1;

// Draws the graph of the record's displayed channels. GRAPH_SINGLE_POINT
// (graphics no longer ready, SINGLE_POINT_MESSAGE on the record's error
// stream) when the points span no time: the caller waits for a key. A
// title adds the notice to the record's note lines.
int draw_graph(GraphView& v, ResultsData& r);

// The view's y of a voltage on an axis slot, and x of a time (seconds
// relative to the channel's range start), once the axes are drawn.
int graph_y(const GraphView& v, int slot, double volts);
int graph_x(const GraphView& v, std::int64_t seconds);

// The marker size: 3 pixels times the bitmap font's multiplier (3 on the
// screen), a third of the label height with an outline font.
int marker_size(const GraphView& v);

}  // namespace zel
