// The graph's side of printing: the printer output of the settings, its
// box on the screen view, and the printer view with the page's metrics.
#include "analysis/graph_printing.h"

#include "output/printer_output.h"
#include "settings/settings.h"

namespace zel {

int prepare_graph_printer() { return settings ? prepare_printer(*settings) : -1; }

int offer_graph_print(GraphView* screen) {
  const bool colour_setting = settings == nullptr || settings->colour != 0;
  if (screen == nullptr || !screen->has_device()) return offer_print(nullptr, {}, colour_setting);
  return offer_print(&screen->device(), [screen] { show_view(*screen); }, colour_setting);
}

std::unique_ptr<GraphView> create_printer_view(bool same_scale) {
  if (!settings) return nullptr;
  std::unique_ptr<Graphics> device = open_printer(*settings);
  if (!device) return nullptr;
  auto v = std::make_unique<GraphView>();
  v->same_scale = same_scale;
  printer_view_metrics(*v, device->max_x(), device->max_y());
  // A picture has no paper of its own: it gets the background colour.
  if (settings->pcx_set)
    device->bar(0, 0, device->max_x(), device->max_y(), settings->colours[0]);
  printer_view_colours(*v, device->max_colour(), settings->colours);
  printer_view_greys(*v, device->palette());
  v->set_device(std::move(device));
  v->graphics_ready = true;
  return v;
}

void close_printer_view(GraphView& v) {
  if (!v.has_device()) return;
  if (settings)
    close_printer(v.device(), *settings);
  else
    v.device().finish();
}

}  // namespace zel
