// Where the graph meets the printer output: getting a printer ready before
// the graph is shown, offering to print from the screen, and the printer's
// own view.
#pragma once

#include <memory>

#include "analysis/graph_view.h"

namespace zel {

// Once per graph run, before the graph is shown: 0 when printing is
// possible, otherwise -1 (no printer) or the printer's status code.
int prepare_graph_printer();

// Asks whether to print: in a box on the screen view when its graphics are
// shown (`screen` ready), else as a line of text. 1 print, 0 not.
int offer_graph_print(GraphView* screen);

// The printer's view (its device, printer_view_metrics and
// printer_view_colours, graphics ready), or nullptr when there is none.
std::unique_ptr<GraphView> create_printer_view(bool same_scale);

// The printer's device prints what was drawn, and its status is reported.
void close_printer_view(GraphView& v);

}  // namespace zel
