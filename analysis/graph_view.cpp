#include "analysis/graph_view.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <ostream>

#include "analysis/graph_printing.h"
#include "platform/console.h"
#include "platform/image_device.h"
#include "platform/picture_display.h"
#include "settings/settings.h"
#include "ui/console_helpers.h"

namespace zel {

GraphView::GraphView() = default;

GraphView::~GraphView() {
  // The picture goes before the device it shows.
  shown.reset();
}

void GraphView::set_device(std::unique_ptr<Graphics> d) {
  shown.reset();
  device_ = std::move(d);
}

ImageDevice* GraphView::screen() const {
  return kind == SCREEN_VIEW ? dynamic_cast<ImageDevice*>(device_.get()) : nullptr;
}

std::ostream& GraphView::out() const { return messages ? *messages : con(); }

int screen_scale(const Graphics& device) {
  // Whole times only (the bitmap font's multiplier), rounded down so that
  // the time labels still fit side by side.
  return std::max(1, std::min(device.width() / 640, device.height() / 480));
}

void screen_view_metrics(GraphView& v, const Graphics& device, bool colour_setting) {
  // A picture larger than the PC's screen (a PNG of --size) draws texts,
  // ticks, gaps and markers in proportion; the screen's own sizes are 1.
  const int s = screen_scale(device);
  v.kind = SCREEN_VIEW;
  v.top_margin = 10 * s;
  v.note_indent = 5 * s;
  v.note_bottom_offset = 5 * s;
  v.voltage_tick = 6 * s;
  v.label_gap = 2 * s;
  v.time_tick = 6 * s;
  v.time_label_gap = 2 * s;
  v.label_size = s;
  v.title_height = device.max_y() / 20;
  v.colour = device.max_colour() > 3 && colour_setting;
  v.text_colour = 63;
  v.curve_colour = {2, 4};
  v.text_mode = TEXT_PLAIN;
  v.label_mode = TEXT_PLAIN;
  v.title_mode = TEXT_PLAIN;
  v.label_font = BITMAP_FONT;
  v.title_font = TRIPLEX_FONT;
  // Thick lines from 1500 x 1200, as on a printer's page.
  v.line_thickness = device.max_x() > 1498 && device.max_y() > 1198 ? THICK_WIDTH : NORM_WIDTH;
}

void printer_view_metrics(GraphView& v, int max_x, int max_y) {
  const int w = max_x, h = max_y;
  v.kind = PRINTER_VIEW;
  // Below 11 pixels a face's glyphs cannot be told apart in one-bit pixels
  // (a PCX picture of 640 x 480).
  v.label_size = std::max(h / 50, MIN_PRINTER_LABEL);
  v.title_height = static_cast<int>(v.label_size * 1.75);
  v.top_margin = h / 50;
  v.note_indent = w / 100;
  v.note_bottom_offset = h / 50;
  v.voltage_tick = w / 100;
  v.label_gap = w / 200;
  v.time_tick = h / 80;
  v.time_label_gap = h / 200;
  v.title_mode = TEXT_PLAIN;
  v.label_mode = TEXT_PLAIN;
  v.text_mode = TEXT_PLAIN;
  v.title_font = TRIPLEX_FONT;
  v.label_font = SMALL_FONT;
  v.line_thickness = NORM_WIDTH;
  if (w > 2998 && h > 2398) {
    v.title_mode = TEXT_BOLD;
    v.label_mode = TEXT_SHADOWED;
    v.label_font = SANS_SERIF_FONT;
    v.line_thickness = THICK_WIDTH;
  } else if (w > 1498 && h > 1198) {
    v.title_mode = TEXT_SHADOWED;
    v.line_thickness = THICK_WIDTH;
  }
  // An outline font needs a pixel at least.
  if (v.label_size < 1) v.label_size = 1;
  if (v.title_height < 1) v.title_height = 1;
}

void printer_view_colours(GraphView& v, int max_colour, const std::array<std::int16_t, 5>& colours) {
  v.colour = max_colour >= 2;
  v.curve_colour = {colours[1], colours[2]};
  v.text_colour = colours[3];
}

void printer_view_greys(GraphView& v, const Palette& palette) {
  v.grey = v.colour && !palette.empty() &&
           std::all_of(palette.begin(), palette.end(), [](const Rgb& c) { return c.r == c.g && c.g == c.b; });
  if (!v.grey) return;
  const int n = static_cast<int>(palette.size());
  auto level = [&](int c) { return palette[static_cast<std::size_t>(((c % n) + n) % n)].r; };
  // A third of the way from black to white apart is told at a glance.
  if (std::abs(level(v.curve_colour[0]) - level(v.curve_colour[1])) >= 85) return;
  int darkest = 0, lightest = 0;
  for (int c = 1; c < n; ++c) {
    if (level(c) < level(darkest)) darkest = c;
    if (level(c) > level(lightest)) lightest = c;
  }
  const int middle = (level(darkest) + level(lightest)) / 2;
  int mid = darkest;
  for (int c = 0; c < n; ++c)
    if (std::abs(level(c) - middle) < std::abs(level(mid) - middle)) mid = c;
  v.curve_colour = {darkest, mid};
}

std::unique_ptr<GraphView> create_view(int kind, bool same_scale) {
  if (kind == PRINTER_VIEW) {
    std::unique_ptr<GraphView> v = create_printer_view(same_scale);
    if (v) v->same_scale = same_scale;
    return v;
  }
  std::unique_ptr<GraphView> v;
  try {
    v = std::make_unique<GraphView>();
    VideoMode mode = video_mode_for(settings ? settings->video_mode : std::string());
    v->set_device(std::make_unique<ImageDevice>(mode.shape));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  v->same_scale = same_scale;
  Graphics& d = v->device();
  screen_view_metrics(*v, d, settings ? settings->colour != 0 : true);
  if (int rc = d.result(); rc != GR_OK) {
    v->out() << "Graphics error: " << d.error_text(rc) << "\n" << std::flush;
    if (v->wait_for_keys) hit_any_key(PauseMode::Now);
    v->graphics_ready = false;
    return v;
  }
  v->graphics_ready = true;
  return v;
}

void show_view(GraphView& v) {
  if (!v.graphics_ready) return;
  ImageDevice* screen = v.screen();
  if (!screen) return;
  if (v.shown)
    v.shown->refresh();
  else
    v.shown = std::make_unique<PictureOnScreen>(*screen);
}

void close_view(std::unique_ptr<GraphView>& v) {
  if (!v) return;
  if (v->shown) v->shown->close();
  v->shown.reset();
  if (v->kind == PRINTER_VIEW)
    close_printer_view(*v);
  else if (v->has_device())
    v->device().finish();
  v.reset();
}

}  // namespace zel
