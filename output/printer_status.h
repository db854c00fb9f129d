// How a print job ended, with the codes and texts the printer output has
// always reported, and the statistics shown after a good one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/print_status.h"

namespace zel {

// "BGIPRT: Normal completion" and the others; any other code is
// "BGIPRT: Unknown condition".
std::string_view printer_status_text(int status);
inline std::string_view printer_status_text(PrinterStatus status) {
  return printer_status_text(static_cast<int>(status));
}

struct PlotStatistics {
  long objects_plotted = 0;
  long raster_buffer_k = 0;  // the page bitmap, in K; 0 for vector output
  unsigned raster_passes = 0;
};

// "Plot statistics: %ld objects plotted, %ldK raster buffer, %u raster pass(es)\n"
std::string plot_statistics_text(const PlotStatistics& s);

}  // namespace zel
