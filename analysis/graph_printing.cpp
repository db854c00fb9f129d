// No printers yet: the graph is shown on the screen only.
#include "analysis/graph_printing.h"

namespace zel {

int prepare_graph_printer() { return -1; }

int offer_graph_print(GraphView*) { return 0; }

std::unique_ptr<GraphView> create_printer_view(bool) { return nullptr; }

void close_printer_view(GraphView& v) {
  if (v.has_device()) v.device().finish();
}

}  // namespace zel
