#include "output/printer_status.h"

#include <cstdio>

namespace zel {

std::string_view printer_status_text(int status) {
  switch (status) {
    case -1: return "BGIPRT: No status available";
    case 0: return "BGIPRT: Normal completion";
    case 16: return "BGIPRT: Insufficient memory";
    case 17: return "BGIPRT: File write error";
    case 18: return "BGIPRT: File open error";
    case 19: return "BGIPRT: Printer has no paper";
    case 20: return "BGIPRT: Printer i/o error";
    case 21: return "BGIPRT: Printer is offline";
    case 22: return "BGIPRT: User aborted plot";
    default: return "BGIPRT: Unknown condition";
  }
}

std::string plot_statistics_text(const PlotStatistics& s) {
  char text[160];
  std::snprintf(text, sizeof text,
                "Plot statistics: %ld objects plotted, %ldK raster buffer, %u raster pass(es)\n",
                s.objects_plotted, s.raster_buffer_k, s.raster_passes);
  return text;
}

}  // namespace zel
