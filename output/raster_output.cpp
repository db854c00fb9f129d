#include "output/raster_output.h"

#include "output/dot_matrix_encoder.h"
#include "output/pcl_encoder.h"
#include "output/pcx_encoder.h"

namespace zel {

bool raster_page_fits(long width, long height) {
  if (width < 1 || height < 1 || width > 65534 || height > 65534) return false;
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) <= MAX_RASTER_PIXELS;
}

PrinterStatus encode_raster(const IndexedBitmap& page, const DeviceMode& mode, ByteSink& out) {
  if (!page.valid()) return PrinterStatus::InsufficientMemory;
  switch (mode.family) {
    case DeviceFamily::Epson9:
    case DeviceFamily::Epson24:
    case DeviceFamily::ProprinterX24:
      return encode_dot_matrix(page, mode, out);
    case DeviceFamily::LaserJet:
    case DeviceFamily::DeskJet:
    case DeviceFamily::PaintJet:
    case DeviceFamily::ThinkJet:
      return encode_pcl(page, mode, out);
    case DeviceFamily::Pcx:
      return encode_pcx(page, mode, out);
    case DeviceFamily::Hpgl:
    case DeviceFamily::PostScript:
      break;
  }
  return PrinterStatus::NoStatus;
}

PrinterStatus print_page(const IndexedBitmap& page, const DeviceMode& mode, PrintDestination& dest) {
  const PrinterStatus s = encode_raster(page, mode, dest);
  if (s != PrinterStatus::Normal) {
    dest.cancel();
    return s;
  }
  return dest.finish();
}

PlotStatistics raster_statistics(const IndexedBitmap& page, long objects_plotted) {
  PlotStatistics s;
  s.objects_plotted = objects_plotted;
  s.raster_buffer_k = static_cast<long>((page.pixels.size() + 1023) / 1024);
  s.raster_passes = 1;
  return s;
}

}  // namespace zel
