// Epson 9-pin and 24-pin bit images and the IBM Proprinter X24's graphics,
// in black or on an Epson colour ribbon.
#pragma once

#include "output/device_modes.h"
#include "output/indexed_bitmap.h"
#include "platform/byte_sink.h"

namespace zel {

// The whole page in bands of one head pass each, then a form feed. The
// bitmap must have the mode's size. Returns the sink's status (Normal, or
// why it stopped).
PrinterStatus encode_dot_matrix(const IndexedBitmap& page, const DeviceMode& mode, ByteSink& out);

// How a mode drives the head; the tests' decoder reads the stream with it.
struct DotMatrixHead {
  int pins = 8;              // dots per column the command sends
  int pin_dpi = 72;          // pin spacing
  int across_dpi = 60;
  int feed_dpi = 72;         // the page's rows down the paper
  int feed_units = 216;      // per inch, of the paper feed commands
  int density = 0;           // the graphics command's density byte
  bool adjacent_dots = true; // false: odd and even columns go in two passes
  bool ibm = false;          // ESC [ g instead of ESC *
  bool line_spacing_feed = false;  // ESC + n and LF instead of ESC J n
};
DotMatrixHead dot_matrix_head(const DeviceMode& mode);

}  // namespace zel
