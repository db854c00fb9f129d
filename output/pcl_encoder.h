// HP raster graphics: the LaserJet (PCL 4, one plane), the colour DeskJet
// (three CMY planes, TIFF packed rows), the PaintJet (one or three RGB
// planes) and the ThinkJet (PCL level I).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "output/device_modes.h"
#include "output/indexed_bitmap.h"
#include "platform/byte_sink.h"

namespace zel {

// The page from reset to eject; returns the sink's status.
PrinterStatus encode_pcl(const IndexedBitmap& page, const DeviceMode& mode, ByteSink& out);

// TIFF "PackBits" (PCL compression mode 2) of one row, appended to `out`.
void pack_bits(std::span<const std::uint8_t> row, std::vector<std::uint8_t>& out);

}  // namespace zel
