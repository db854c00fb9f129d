// The layout of the graph on one output device: the screen and the printer
// each get their own view, with metrics that suit the device's size. The
// view owns its device and, on the screen, the picture shown in place of
// the text screen.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>

#include "platform/graphics.h"

namespace zel {

class ImageDevice;
class PictureOnScreen;

constexpr int SCREEN_VIEW = 1;
constexpr int PRINTER_VIEW = 2;

// Text modes of draw_text.
constexpr int TEXT_PLAIN = 1;
constexpr int TEXT_SHADOWED = 2;
constexpr int TEXT_BOLD = 5;

// An axis slot that is not drawn.
constexpr int NO_SLOT = -1;

struct GraphView {
  GraphView();
  ~GraphView();
  GraphView(const GraphView&) = delete;
  GraphView& operator=(const GraphView&) = delete;

  int kind = SCREEN_VIEW;
  bool same_scale = false;

  // Metrics, in device pixels (the screen's values).
  int top_margin = 10;
  int note_indent = 5;  // note lines start this far right of the left axis
  int note_bottom_offset = 5;
  int voltage_tick = 6;
  int label_gap = 2;
  int time_tick = 6;
  int time_label_gap = 2;
  // The plot's frame, computed at drawing.
  int plot_top = 0, plot_bottom = 0, left_axis = 0, right_axis = 0;
  int label_size = 1;    // the bitmap font's multiplier, or an outline font's height
  int title_height = 0;  // pixels

  // Per channel: NO_SLOT, or 0 (left axis) or 1 (right axis).
  std::array<int, 2> axis_slot{NO_SLOT, NO_SLOT};
  // Seconds, relative to each channel's range start.
  std::int64_t time_minimum = 0, time_maximum = 0;
  // Per axis slot.
  std::array<double, 2> voltage_maximum{0, 0}, voltage_minimum{0, 0};

  // What grid lines keep clear of: the title and the note lines (the notes'
  // block, to the plot's edge it stands against).
  int title_bottom = 0, title_left = 0, title_right = 0;
  int notes_top = 0, notes_right = 0, notes_left = 0, notes_bottom = 0;
  // Where the note lines go: their left edge, the last line's bottom row,
  // and whether that is below the time axis (no place in the plot was free
  // of the curves).
  int notes_x = 0, notes_last_y = 0;
  bool notes_below = false;

  bool colour = false;
  // The colours are greys only: two curves are told apart by markers too.
  bool grey = false;
  int text_colour = 63;
  std::array<int, 2> curve_colour{2, 4};
  int text_mode = TEXT_PLAIN;
  int label_mode = TEXT_PLAIN, title_mode = TEXT_PLAIN;
  int label_font = BITMAP_FONT, title_font = TRIPLEX_FONT;
  int line_thickness = NORM_WIDTH;
  bool graphics_ready = false;

  // Where the drawing talks to the user: messages (the console unless set)
  // and whether it may wait for a key.
  std::ostream* messages = nullptr;
  bool wait_for_keys = true;

  Graphics& device() { return *device_; }
  // The device to draw on; the view owns it from here.
  void set_device(std::unique_ptr<Graphics> d);
  bool has_device() const { return device_ != nullptr; }
  // The screen device, when this view draws on one.
  ImageDevice* screen() const;
  std::ostream& out() const;

  // The picture on the terminal, while it is shown.
  std::unique_ptr<PictureOnScreen> shown;

 private:
  std::unique_ptr<Graphics> device_;
};

// How many whole times the PC screen's 640 x 480 fits in a picture (1 at
// least): 1 for every video mode.
int screen_scale(const Graphics& device);

// The screen's metrics (the table above) for a device of this size and
// colours, times its screen_scale (the bitmap font's multiplier, ticks,
// gaps, margins; thick lines from 1500 x 1200): title height H / 20; colour when
// the device has more than four colours and `colour_setting` is on.
void screen_view_metrics(GraphView& v, const Graphics& device, bool colour_setting);

// A printer page's metrics from its maximum coordinates W and H: label and
// tick sizes in proportion (labels MIN_PRINTER_LABEL pixels high at least),
// the triplex title and the small label font, bolder texts and thick lines
// on large pages.
constexpr int MIN_PRINTER_LABEL = 11;
void printer_view_metrics(GraphView& v, int max_x, int max_y);
// A printer's colours: colour when it has more than two; curves and texts
// in the graph and text colours of the `colours` setting.
void printer_view_colours(GraphView& v, int max_colour, const std::array<std::int16_t, 5>& colours);

// A printer of greys only (16-grey PostScript): markers on two curves, and
// when the two curve colours are close greys, the darkest grey for channel 1
// and the middle one for channel 2.
void printer_view_greys(GraphView& v, const Palette& palette);

// Kind SCREEN_VIEW: the screen picture of the video_mode setting. Kind
// PRINTER_VIEW: the printer's device (graph_printing.h). nullptr when there
// is no memory for it (or no printer). A device that cannot start leaves
// graphics_ready off, after saying so.
std::unique_ptr<GraphView> create_view(int kind, bool same_scale);

// Shows a screen view's picture on the terminal, or shows it again after
// more was drawn; nothing for other views or before graphics is ready.
void show_view(GraphView& v);

// Ends the view: the text screen back (screen), the device finished (a
// printer prints and reports), and the view freed.
void close_view(std::unique_ptr<GraphView>& v);

}  // namespace zel
