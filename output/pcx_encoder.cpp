#include "output/pcx_encoder.h"

#include <algorithm>
#include <array>
#include <vector>

namespace zel {

namespace {

void put16(std::array<std::uint8_t, 128>& h, std::size_t at, unsigned v) {
  h[at] = static_cast<std::uint8_t>(v & 0xFF);
  h[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

// One plane's line: runs of up to 63, and single bytes that would read as
// a count (0xC0 and above) sent as runs of one.
void encode_line(const std::uint8_t* p, std::size_t n, std::vector<std::uint8_t>& out) {
  std::size_t i = 0;
  while (i < n) {
    std::size_t run = 1;
    while (i + run < n && run < 63 && p[i + run] == p[i]) ++run;
    if (run > 1 || p[i] >= 0xC0) out.push_back(static_cast<std::uint8_t>(0xC0 | run));
    out.push_back(p[i]);
    i += run;
  }
}

}  // namespace

PrinterStatus encode_pcx(const IndexedBitmap& page, const DeviceMode& mode, ByteSink& out) {
  const int colours = mode.colours;
  const int w = page.width, h = page.height;
  if (w < 1 || h < 1 || w > 65534 || h > 65534) return PrinterStatus::FileWriteError;
  const int planes = colours == 16 ? 4 : 1;
  const int bits = colours == 256 ? 8 : 1;
  // Each plane's line is an even number of bytes.
  std::size_t bpl = (static_cast<std::size_t>(w) * static_cast<std::size_t>(bits) + 7) / 8;
  bpl += bpl % 2;

  std::array<std::uint8_t, 128> header{};
  header[0] = 10;  // ZSoft
  header[1] = 5;   // version 3.0 with a palette
  header[2] = 1;   // run-length encoded
  header[3] = static_cast<std::uint8_t>(bits);
  put16(header, 8, static_cast<unsigned>(w - 1));
  put16(header, 10, static_cast<unsigned>(h - 1));
  put16(header, 12, 96);
  put16(header, 14, 96);
  // A one-plane picture is read with a set bit as black whatever its
  // header says (ImageMagick does so): colour 0, black, goes as set bits,
  // and the header's palette says the same for the readers that take it.
  const bool inverted = colours == 2;
  auto colour_of_index = [&](std::size_t i) { return inverted ? 1 - i : i; };
  for (std::size_t i = 0; i < 16 && i < mode.palette.size(); ++i) {
    const Rgb& c = mode.palette[colour_of_index(i)];
    header[16 + 3 * i] = c.r;
    header[17 + 3 * i] = c.g;
    header[18 + 3 * i] = c.b;
  }
  header[65] = static_cast<std::uint8_t>(planes);
  put16(header, 66, static_cast<unsigned>(bpl));
  put16(header, 68, 1);  // colour palette
  if (!out.write(header)) return out.status();

  std::array<std::uint8_t, 256> fitted{};
  for (int v = 0; v < 256; ++v) {
    const int c = fit_colour(v, colours);
    fitted[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(inverted ? 1 - c : c);
  }

  // A colour's plane bits, plane k in bit 8k.
  std::array<std::uint32_t, 256> spread{};
  for (std::size_t v = 0; v < 256; ++v)
    for (int k = 0; k < 4; ++k) spread[v] |= ((fitted[v] >> k) & 1u) << (8 * k);

  std::vector<std::uint8_t> line(bpl * static_cast<std::size_t>(planes));
  std::vector<std::uint8_t> coded;
  coded.reserve(line.size() * 2);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* src = page.row(y);
    std::fill(line.begin(), line.end(), 0);
    if (bits == 8) {
      for (int x = 0; x < w; ++x) line[static_cast<std::size_t>(x)] = fitted[src[x]];
    } else {
      // Eight pixels at a time, each plane's bit in its own byte lane.
      for (int x0 = 0; x0 < w; x0 += 8) {
        const int n = w - x0 < 8 ? w - x0 : 8;
        std::uint32_t lanes = 0;
        for (int i = 0; i < n; ++i) lanes = (lanes << 1) | spread[src[x0 + i]];
        lanes <<= 8 - n;
        const std::size_t byte = static_cast<std::size_t>(x0 / 8);
        for (int k = 0; k < planes; ++k)
          line[static_cast<std::size_t>(k) * bpl + byte] = static_cast<std::uint8_t>(lanes >> (8 * k));
      }
    }
    coded.clear();
    for (int k = 0; k < planes; ++k) encode_line(line.data() + static_cast<std::size_t>(k) * bpl, bpl, coded);
    if (!out.write(coded)) return out.status();
  }

  if (colours == 256) {
    std::vector<std::uint8_t> pal(769, 0);
    pal[0] = 12;
    for (std::size_t i = 0; i < 256 && i < mode.palette.size(); ++i) {
      pal[1 + 3 * i] = mode.palette[i].r;
      pal[2 + 3 * i] = mode.palette[i].g;
      pal[3 + 3 * i] = mode.palette[i].b;
    }
    out.write(pal);
  }
  return out.status();
}

}  // namespace zel
