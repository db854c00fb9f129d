/*
 * Sends a page as HP raster graphics, one paper row at a time. The printer family decides how many
 * bit planes a row has, what a bit means and whether rows are trimmed or packed, and also which
 * setup commands open the job. Each row is then built from the fitted colours, coded and written
 * in a single call, and a closing sequence ends the graphics and ejects the page. A failed write
 * stops the job with the sink's status.
 */
#include "output/pcl_encoder.h"

#include <algorithm>
#include <array>
#include <string>

#include "output/paper_view.h"

namespace zel {

namespace {

const std::string ESC = "\x1b";

// The defaults serve the families that the first switch in encode_pcl leaves alone: one unpacked
// plane in which a set bit is any colour but the paper's.
struct PclPage {
  int planes = 1;
  bool colour_bits = false;  // planes carry the colour number's bits
  bool trim = true;          // trailing white bytes may be left off a row
  bool pack = false;         // compression mode 2
};

// The paper's printable frame in 300 dpi dots: the logical page's width and
// the paper's length.
struct PaperFrame {
  int width;
  int length;
};
PaperFrame frame_of(Media m) {
  if (m == Media::A4) return {2338, 3508};
  return {2400, 3300};
}

std::string number(long n) { return std::to_string(n); }

}  // namespace

// Looks for a run at each position and otherwise gathers literals up to the next equal pair. The
// bytes 5 5 5 7 8 become 254 5, then 1 7 8. An empty row appends nothing.
void pack_bits(std::span<const std::uint8_t> row, std::vector<std::uint8_t>& out) {
  std::size_t i = 0;
  const std::size_t n = row.size();
  while (i < n) {
    std::size_t run = 1;
    while (i + run < n && run < 128 && row[i + run] == row[i]) ++run;
    if (run >= 2) {
      // A run of 2 to 128 gives a count byte of 255 down to 129, clear of the literal counts 0 to
      // 127.
      out.push_back(static_cast<std::uint8_t>(257 - run));
      out.push_back(row[i]);
      i += run;
      continue;
    }
    const std::size_t start = i;
    std::size_t len = 0;
    while (i < n && len < 128) {
      // Cannot stop on the first byte, since a pair there would have been taken as a run, so len
      // is at least 1 below.
      if (i + 1 < n && row[i] == row[i + 1]) break;
      ++i;
      ++len;
    }
    out.push_back(static_cast<std::uint8_t>(len - 1));
    out.insert(out.end(), row.begin() + static_cast<std::ptrdiff_t>(start),
               row.begin() + static_cast<std::ptrdiff_t>(start + len));
  }
}

PrinterStatus encode_pcl(const IndexedBitmap& page, const DeviceMode& mode, ByteSink& out) {
  const PaperView paper(page, mode.rotated);
  const int rows = paper.rows();
  const int columns = paper.columns();
  const int dpi = mode.rotated ? mode.dpi_y : mode.dpi_x;  // across the paper

  PclPage p;
  std::string head;
  switch (mode.family) {
    case DeviceFamily::DeskJet:
      p.planes = 3;
      p.colour_bits = true;
      p.pack = true;
      break;
    case DeviceFamily::PaintJet:
      p.planes = mode.colours > 2 ? 3 : 1;
      p.colour_bits = mode.colours > 2;
      // An RGB row left short would print black.
      p.trim = false;
      break;
    default:
      break;
  }

  const std::string size = mode.media == Media::A4 ? "26" : "2";
  switch (mode.family) {
    case DeviceFamily::LaserJet:
    case DeviceFamily::DeskJet: {
      const PaperFrame f = frame_of(mode.media);
      // Size of a pixel in 300 dpi dots, 2 at 150 dpi; the resolution should divide 300 for the
      // centring to be exact. A page larger than the frame starts at 0.
      const int scale = 300 / dpi;
      const int x = std::max(0, (f.width - columns * scale) / 2);
      const int y = std::max(0, (f.length - rows * scale) / 2);
      head = ESC + "E" + ESC + "&l" + size + "A" + ESC + "&l0O" + ESC + "&l0E" + ESC + "*t" +
             number(dpi) + "R";
      // Mode 2 compression is announced here and must agree with p.pack, or the rows would be
      // misread.
      if (mode.family == DeviceFamily::DeskJet)
        head += ESC + "*r" + number(columns) + "S" + ESC + "*r-3U" + ESC + "*b2M";
      // The cursor is placed first because ESC *r1A starts the graphics at the current position.
      head += ESC + "*p" + number(x) + "x" + number(y) + "Y" + ESC + "*r1A";
      break;
    }
    case DeviceFamily::PaintJet:
      head = ESC + "E" + ESC + "*t" + number(dpi) + "R" + ESC + "*r" + number(p.planes) + "U" +
             ESC + "*r" + number(columns) + "S" + ESC + "*r0A";
      break;
    default:  // ThinkJet: the line width chooses 96 or 192 dots per inch
      head = "\r" + ESC + "*r" + number(dpi == 192 ? 1280 : 640) + "S" + ESC + "*rA";
      break;
  }
  if (!out.write(head)) return out.status();

  std::array<std::uint8_t, 256> fitted{};
  for (int v = 0; v < 256; ++v)
    fitted[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(fit_colour(v, mode.colours));
  const int paper_colour = mode.paper;

  const std::size_t bytes = static_cast<std::size_t>((columns + 7) / 8);
  std::vector<std::vector<std::uint8_t>> plane(static_cast<std::size_t>(p.planes),
                                               std::vector<std::uint8_t>(bytes));
  std::vector<std::uint8_t> packed;
  std::string cmd;
  for (int r = 0; r < rows; ++r) {
    // The bits past the last column are the paper's.
    for (int k = 0; k < p.planes; ++k) {
      const bool bit = p.colour_bits ? (paper_colour >> k) & 1 : false;
      std::fill(plane[static_cast<std::size_t>(k)].begin(), plane[static_cast<std::size_t>(k)].end(),
                bit ? 0xFF : 0x00);
    }
    for (int c = 0; c < columns; ++c) {
      const int v = fitted[paper.at(r, c)];
      const std::size_t byte = static_cast<std::size_t>(c / 8);
      const auto mask = static_cast<std::uint8_t>(0x80 >> (c % 8));
      for (int k = 0; k < p.planes; ++k) {
        // With a single black plane, every colour other than the paper's prints.
        const bool bit = p.colour_bits ? (v >> k) & 1 : v != paper_colour;
        auto& b = plane[static_cast<std::size_t>(k)][byte];
        // Clearing matters as much as setting, because the planes were preset to the paper's bits.
        b = bit ? (b | mask) : (b & static_cast<std::uint8_t>(~mask));
      }
    }
    cmd.clear();
    for (int k = 0; k < p.planes; ++k) {
      const auto& row = plane[static_cast<std::size_t>(k)];
      std::size_t n = row.size();
      // Only zero bytes are dropped, and a blank row can shrink to nothing.
      if (p.trim)
        while (n > 0 && row[n - 1] == 0) --n;
      const char* data = reinterpret_cast<const char*>(row.data());
      if (p.pack) {
        // pack_bits appends, so the previous plane's bytes must go first.
        packed.clear();
        pack_bits(std::span<const std::uint8_t>(row.data(), n), packed);
        data = reinterpret_cast<const char*>(packed.data());
        n = packed.size();
      }
      // V hands over a plane and W the last one, which also moves on to the next row; three planes
      // go as V, V, W. An empty row is still sent with a count of 0, or everything below it would
      // move up.
      cmd += ESC + "*b" + number(static_cast<long>(n)) + (k + 1 < p.planes ? "V" : "W");
      cmd.append(data, n);
    }
    if (!out.write(cmd)) return out.status();
  }

  // The reset ejects the page on the LaserJet and DeskJet; the others get a form feed.
  const std::string tail = mode.family == DeviceFamily::LaserJet || mode.family == DeviceFamily::DeskJet
                               ? ESC + "*rB" + ESC + "E"
                               : ESC + "*rB\f";
  out.write(tail);
  return out.status();
}

}  // namespace zel
