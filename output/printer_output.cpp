/*
 * Carries one print from check to report, with calls expected in the order prepare_printer,
 * offer_print, open_printer, close_printer. They share mode_in_use: preparing sets it, the box on
 * the screen adds a flag to it, and opening reads it to pick the device and to decide whether Esc
 * may stop the job. The page is sent only in close_printer, so problems found while preparing are
 * reported before the graph is drawn.
 */
#include "output/printer_output.h"

#include <cctype>
#include <ostream>
#include <string>

#include "output/print_destination.h"
#include "output/printer_device.h"
#include "output/raster_output.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "ui/console_helpers.h"

namespace zel {

namespace {

// The printer mode of this graph run, from preparing to printing.
int mode_in_use = 0;

// Messages begin on a line of their own.
void start_line() {
  if (con().where_x() != 1) con() << '\n';
}

bool is_esc(Key k) { return key_char(k) == 27; }

// Esc typed while a printer keeps the job waiting.
bool esc_typed() {
  bool esc = false;
  while (key_waiting())
    if (is_esc(get_key())) esc = true;
  return esc;
}

// Where the box lies on the screen, from the default font's "H".
struct PrintBox {
  int left = 0, top = 0, right = 0, bottom = 0;
  int th = 8, tw = 8;
  int centre = 0;
  int line[3] = {0, 0, 0};
  bool colour = false;
  int fill = 0;
};

PrintBox print_box(Graphics& g, bool colour_setting) {
  PrintBox b;
  g.set_text_style(BITMAP_FONT, 1);
  b.th = g.text_height("H");
  b.tw = g.text_width("H");
  b.colour = g.max_colour() >= 4 && colour_setting;
  b.fill = b.colour ? 1 : 0;
  const bool tall = g.max_y() > 199;
  b.left = g.max_x() - 28 * b.tw;
  b.right = g.max_x() - 8 * b.tw;
  b.top = 6 * b.th;
  b.bottom = b.top + static_cast<int>(b.th * (tall ? 5.1 : 3.7));
  b.centre = b.left + 10 * b.tw;
  b.line[0] = 7 * b.th;
  b.line[1] = tall ? static_cast<int>(8.5 * b.th) : 8 * b.th;
  b.line[2] = tall ? 10 * b.th : 9 * b.th;
  return b;
}

void write_lines(Graphics& g, const PrintBox& b, std::initializer_list<const char*> lines) {
  g.set_text_style(BITMAP_FONT, 1);
  g.set_text_justify(HJustify::CENTRE, VJustify::TOP);
  g.set_colour(g.max_colour());
  int i = 0;
  for (const char* text : lines) g.out_text_xy(b.centre, b.line[i++], text);
}

void draw_print_box(Graphics& g, const PrintBox& b) {
  g.bar(b.left, b.top, b.right, b.bottom, b.fill);
  const int half = b.tw / 2;
  const int shadow = b.colour ? 8 : g.max_colour();
  g.bar(b.left + half, b.bottom + 1, b.right + half, b.bottom + half, shadow);
  g.bar(b.right + 1, b.top + half, b.right + half, b.bottom + half, shadow);
  g.set_colour(g.max_colour());
  g.set_line_style(SOLID_LINE, g.max_colour() > 3 ? THICK_WIDTH : NORM_WIDTH);
  g.rectangle(b.left, b.top, b.right, b.bottom);
  g.set_line_style(SOLID_LINE, NORM_WIDTH);
  write_lines(g, b, {"Press 'P' to print", "Press ESC to exit", "   SPACE to clear"});
}

// The name of the file the output went to, when it went to one.
const std::string* written_file(const PrinterOptions& o) {
  if (o.printer == "BITMAP") return &o.pcx;
  if (o.printerfn_set) return &o.printerfn;
  return nullptr;
}

}  // namespace

int printer_mode_in_use() { return mode_in_use; }

int prepare_printer(const PrinterOptions& o) {
  mode_in_use = o.printer_mode;
  if (o.printer.empty()) return -1;
  const std::optional<DeviceMode> mode = printer_device_mode(o, mode_in_use);
  if (!mode) {
    // The choice names a driver or a mode the printer selection never gives
    // (a hand-edited ZEL.INI, an unfinished choice).
    bool known = false;
    for (const DeviceMode& m : device_modes()) known = known || m.driver == o.printer;
    const std::string text =
        known ? graphics_error_message(GR_INVALID_MODE) + " (" + o.printer + " mode " +
                    std::to_string(o.printer_mode) + ")"
              : graphics_error_message(GR_NOT_DETECTED) + " (no printer driver " + o.printer + ")";
    start_line();
    con() << "Error loading printer driver.\n" << text << "\n" << std::flush;
    hit_any_key(PauseMode::Now);
    return -1;
  }
  PrinterStatus status = PrinterStatus::Normal;
  const PrintTarget target = choose_print_target(o);
  if (!mode->vector && !raster_page_fits(mode->width, mode->height))
    status = PrinterStatus::InsufficientMemory;
  else if (target.kind == TargetKind::File && target.path.empty())
    status = PrinterStatus::FileOpenError;
  if (status == PrinterStatus::Normal) return 0;
  start_line();
  con() << printer_status_text(status) << '\n' << std::flush;
  return static_cast<int>(status);
}

int offer_print(Graphics* screen, const std::function<void()>& show, bool colour_setting) {
  if (screen == nullptr) {
    con() << "Ready to print (ESC aborts)  " << std::flush;
    const Key k = get_key();
    con() << '\n' << std::flush;
    return is_esc(k) ? 0 : 1;
  }
  mode_in_use |= PRINT_FROM_SCREEN;
  Graphics& g = *screen;
  const PrintBox b = print_box(g, colour_setting);
  std::unique_ptr<SavedArea> saved = g.save_area(b.left - 4, b.top - 4, b.right + 4, b.bottom + 4);
  draw_print_box(g, b);
  if (show) show();
  for (;;) {
    const Key k = get_key();
    const int c = std::tolower(key_char(k));
    if (c == ' ' && saved) {
      g.restore_area(*saved);
      if (show) show();
    } else if (c == 'p') {
      g.bar(b.left + 2, b.top + 2, b.right - 2, b.bottom - 2, b.fill);
      write_lines(g, b, {"Printing", "Hit Esc to quit."});
      if (show) show();
      return 1;
    } else if (c == 27) {
      return 0;
    } else {
      beep_error();
    }
  }
}

std::unique_ptr<Graphics> open_printer(const PrinterOptions& o) {
  const std::optional<DeviceMode> mode = printer_device_mode(o, mode_in_use);
  if (!mode) return nullptr;
  DeliveryOptions delivery;
  if (mode_in_use & PRINT_FROM_SCREEN) delivery.abort_requested = esc_typed;
  return make_printer_device(*mode, choose_print_target(o), delivery);
}

PrinterStatus close_printer(Graphics& device, const PrinterOptions& o) {
  device.finish();
  PrintOutput* p = print_output(device);
  const PrinterStatus status = p != nullptr ? p->print_status() : PrinterStatus::NoStatus;
  if (status != PrinterStatus::NoStatus) start_line();
  if (static_cast<int>(status) > 0) {
    con() << "Printer driver error: " << printer_status_text(status) << '\n';
  } else if (status == PrinterStatus::Normal) {
    con() << plot_statistics_text(p->statistics());
    // Only a file that now holds the page is named.
    if (const std::string* file = written_file(o)) con() << "Output written to " << *file << '\n';
  }
  con() << std::flush;
  hit_any_key(PauseMode::Arm);
  return status;
}

}  // namespace zel
