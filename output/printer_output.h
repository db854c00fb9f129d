// The printer's part of a graph run: getting the printer of the settings
// ready before the graph is shown, the "Ready to print" box on the screen,
// the device the printer view draws on, and the report when it has printed.
// Between preparing and printing the printer mode in use is kept here (the
// box marks it as started from the screen, which lets Esc stop a printer
// that keeps the job waiting).
#pragma once

#include <functional>
#include <memory>

#include "output/printer_status.h"
#include "platform/graphics.h"
#include "settings/settings.h"

namespace zel {

// The flag the print box sets in the printer mode in use.
constexpr int PRINT_FROM_SCREEN = 0x40;

// Once per graph run, before the graph is shown: 0 when the printer choice
// can print, -1 when there is no printer or its driver cannot be loaded
// (after "Error loading printer driver." and a key), or the status code of
// a page that cannot be printed (its text on its own line). Nothing is
// written or deleted: the user's files stay as they are until a print.
int prepare_printer(const PrinterOptions& o);

// 1 to print, 0 not. Without a screen: "Ready to print (ESC aborts)  " and
// a key. With the screen's device: a box over the graph, `show` putting the
// picture on the terminal after each change; `colour_setting` is the
// `colour` setting.
int offer_print(Graphics* screen, const std::function<void()>& show, bool colour_setting);

// The printer mode in use: `printer_mode` from the last preparation, with
// PRINT_FROM_SCREEN once the box was shown.
int printer_mode_in_use();

// The device for the printer view, for the prepared printer mode; nullptr
// when the choice has no device (it was not prepared).
std::unique_ptr<Graphics> open_printer(const PrinterOptions& o);

// Prints what was drawn on a device from open_printer and reports on the
// console: "Printer driver error: %s\n" with the status text, or the plot
// statistics, and where a file was written; the pending pause is armed so
// that the report is read. Returns the status.
PrinterStatus close_printer(Graphics& device, const PrinterOptions& o);

}  // namespace zel
