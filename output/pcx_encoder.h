// PCX pictures (ZSoft version 5, run-length encoded): 2 colours in one
// plane, 16 colours in four planes with the palette in the header, 256
// colours in one byte a pixel with the palette at the end.
#pragma once

#include "output/device_modes.h"
#include "output/indexed_bitmap.h"
#include "platform/byte_sink.h"

namespace zel {

// The picture in the mode's colours (mode.colours 2, 16 or 256, its
// palette); row by row, so nothing but one line is held beside the bitmap.
// FileWriteError for a page the format cannot describe (a side over 65534).
PrinterStatus encode_pcx(const IndexedBitmap& page, const DeviceMode& mode, ByteSink& out);

}  // namespace zel
