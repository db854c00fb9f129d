// The raster devices' one entry: a drawn page to the bytes its printer or
// PCX file takes, and the figures reported after it.
#pragma once

#include <cstddef>

#include "output/device_modes.h"
#include "output/printer_status.h"
#include "output/indexed_bitmap.h"
#include "platform/byte_sink.h"
#include "platform/print_job.h"

namespace zel {

// The largest page a raster device draws: pages beyond it are reported as
// "Insufficient memory" before anything is drawn or written.
constexpr std::size_t MAX_RASTER_PIXELS = std::size_t{1} << 28;
bool raster_page_fits(long width, long height);

// Encodes `page` for `mode` (any raster family) into `out`. A page of the
// wrong size for the mode is encoded as it is.
PrinterStatus encode_raster(const IndexedBitmap& page, const DeviceMode& mode, ByteSink& out);

// The whole job: the page encoded into the destination, which is finished
// when the encoding went through and cancelled when not (so a page that
// could not be encoded never leaves an empty file behind as a success).
PrinterStatus print_page(const IndexedBitmap& page, const DeviceMode& mode, PrintDestination& dest);

// The page buffer in K and one pass: the whole page is held at once.
PlotStatistics raster_statistics(const IndexedBitmap& page, long objects_plotted);

}  // namespace zel
