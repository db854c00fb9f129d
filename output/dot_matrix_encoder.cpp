/*
 * Turns a page of colour numbers into the byte stream of a pin printer. The mode is first boiled
 * down to a head description, then the page is walked in bands, and each band in interleaved
 * passes whose dots are gathered into one column buffer per colour. The buffers that received dots
 * go out one ribbon at a time through a writer that remembers how far the paper has moved, so
 * passes have to come in order down the page. The first failed write ends the job, and the caller
 * gets the sink's status.
 */
#include "output/dot_matrix_encoder.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "output/paper_view.h"

namespace zel {

namespace {

constexpr char ESC = 27;
constexpr char CR = 13;
constexpr char LF = 10;
constexpr char FF = 12;

// Ribbon codes of ESC r for the Epson colour list (0 White is the paper).
constexpr std::array<int, 8> RIBBON{0, 1, 2, 3, 4, 5, 6, 0};
// Light ribbon bands first, so black does not smear into yellow.
constexpr std::array<int, 7> RIBBON_ORDER{4, 5, 6, 1, 3, 2, 7};

// Keeps references to the head and the sink, so both must outlive it.
class DotMatrixWriter {
 public:
  DotMatrixWriter(const DotMatrixHead& head, ByteSink& out) : head_(head), out_(out) {}

  bool text(std::string_view s) { return out_.write(s); }

  // Moves the paper on to `target` feed units from the top.
  bool feed_to(long target) {
    // Targets must not decrease: a smaller one sends nothing but still replaces position_, and the
    // next feed would then be too long.
    long n = target - position_;
    position_ = target;
    std::string cmd;
    while (n > 0) {
      // The distance travels in one byte, so a feed of 600 units goes out as 255, 255 and 90.
      int step = n > 255 ? 255 : static_cast<int>(n);
      if (head_.line_spacing_feed) {
        cmd += {ESC, '+', static_cast<char>(step), LF};
      } else {
        cmd += {ESC, 'J', static_cast<char>(step)};
      }
      n -= step;
    }
    return cmd.empty() || out_.write(cmd);
  }

  // One pass of the head over the columns of `data` whose parity is
  // `parity` (-1: all), then a carriage return. Trailing blank columns are
  // not sent; an empty pass sends nothing.
  bool image(const std::vector<std::uint8_t>& data, int columns, int parity) {
    const int bpc = head_.pins / 8;
    // Searches from the right for the last column with a dot, passing over columns that belong to
    // the other parity.
    int last = -1;
    for (int c = columns - 1; c >= 0 && last < 0; --c) {
      if (parity >= 0 && c % 2 != parity) continue;
      for (int b = 0; b < bpc; ++b)
        if (data[static_cast<std::size_t>(c * bpc + b)] != 0) last = c;
    }
    if (last < 0) return true;
    // Counted from column 0 even when half the columns are skipped, so the odd and even passes
    // line up on paper.
    const int n = last + 1;
    std::string cmd;
    cmd.reserve(static_cast<std::size_t>(n * bpc) + 8);
    if (head_.ibm) {
      // ESC [ g counts bytes, including the density byte: 100 columns of 24 pins give 301, sent as
      // 45 then 1. ESC * below counts columns instead.
      int count = n * bpc + 1;
      cmd += {ESC, '[', 'g', static_cast<char>(count & 0xFF), static_cast<char>(count >> 8),
              static_cast<char>(head_.density)};
    } else {
      cmd += {ESC, '*', static_cast<char>(head_.density), static_cast<char>(n & 0xFF),
              static_cast<char>(n >> 8)};
    }
    for (int c = 0; c < n; ++c) {
      // Columns of the other parity are sent as zeros to hold their place.
      bool send = parity < 0 || c % 2 == parity;
      for (int b = 0; b < bpc; ++b)
        cmd += send ? static_cast<char>(data[static_cast<std::size_t>(c * bpc + b)]) : '\0';
    }
    // Returns the head without moving the paper, so the next parity or ribbon prints over the same
    // band.
    cmd += CR;
    return out_.write(cmd);
  }

 private:
  const DotMatrixHead& head_;
  ByteSink& out_;
  long position_ = 0;
};

}  // namespace

DotMatrixHead dot_matrix_head(const DeviceMode& mode) {
  DotMatrixHead h;
  // On a turned page the bitmap's vertical resolution runs across the paper, so the two values
  // swap.
  h.across_dpi = mode.rotated ? mode.dpi_y : mode.dpi_x;
  h.feed_dpi = mode.rotated ? mode.dpi_x : mode.dpi_y;
  switch (mode.family) {
    case DeviceFamily::Epson9:
      h.pins = 8;
      h.pin_dpi = 72;
      h.feed_units = 216;
      h.density = h.across_dpi == 60 ? 0 : h.across_dpi == 120 ? 1 : 3;
      // Quadruple density cannot fire a pin on two neighbouring columns.
      h.adjacent_dots = h.across_dpi != 240;
      break;
    case DeviceFamily::Epson24:
      h.pins = 24;
      h.pin_dpi = 180;
      h.density = h.across_dpi == 180 ? 39 : 40;
      h.adjacent_dots = h.across_dpi != 360;
      if (h.feed_dpi == 360) {
        // Half a pin's step needs the n/360 line spacing of newer models.
        h.feed_units = 360;
        h.line_spacing_feed = true;
      } else {
        h.feed_units = 180;
      }
      break;
    default:  // ProprinterX24: with AGM off the feeds count in 1/216 inch
      h.pins = 24;
      h.pin_dpi = 180;
      h.feed_units = 216;
      h.density = h.across_dpi == 180 ? 11 : 12;
      h.adjacent_dots = h.across_dpi != 360;
      h.ibm = true;
      break;
  }
  return h;
}

PrinterStatus encode_dot_matrix(const IndexedBitmap& page, const DeviceMode& mode, ByteSink& out) {
  const DotMatrixHead head = dot_matrix_head(mode);
  const PaperView paper(page, mode.rotated);
  const int rows = paper.rows();
  const int columns = paper.columns();
  // Passes needed to fill the gaps between pins. With 360 rows per inch and pins at 180 this is 2,
  // a band is 48 rows, and the passes print rows 0, 2, ... 46 and then 1, 3, ... 47. The feed
  // resolution must be a whole multiple of the pin spacing, or the bands do not tile the page.
  const int interleave = head.feed_dpi / head.pin_dpi;
  const int band_rows = head.pins * interleave;
  const int bpc = head.pins / 8;
  const bool colour = mode.colours > 2;

  std::array<std::uint8_t, 256> fitted{};
  for (int v = 0; v < 256; ++v) fitted[static_cast<std::size_t>(v)] =
      static_cast<std::uint8_t>(fit_colour(v, mode.colours));

  DotMatrixWriter w(head, out);
  if (!w.text(head.ibm ? std::string_view("\r") : std::string_view("\x1b@")))
    return out.status();

  // One column buffer per colour number (one in black and white).
  const std::size_t planes = colour ? 8 : 2;
  // Black and white uses index 1 only, and index 0 stays blank.
  std::vector<std::vector<std::uint8_t>> data(
      planes, std::vector<std::uint8_t>(static_cast<std::size_t>(columns * bpc)));
  // The ribbon last selected, kept across bands so that ESC r is sent only on a change.
  int ribbon = 0;

  for (int band = 0; band < rows; band += band_rows) {
    for (int pass = 0; pass < interleave; ++pass) {
      const int first = band + pass;
      if (first >= rows) break;
      unsigned present = 0;
      for (auto& d : data) std::fill(d.begin(), d.end(), 0);
      for (int pin = 0; pin < head.pins; ++pin) {
        const int r = first + pin * interleave;
        if (r >= rows) break;
        const std::size_t byte = static_cast<std::size_t>(pin / 8);
        // The top pin is the high bit of the first byte; pin 10 is 0x20 in the second.
        const auto bit = static_cast<std::uint8_t>(0x80 >> (pin % 8));
        for (int c = 0; c < columns; ++c) {
          const int v = fitted[paper.at(r, c)];
          if (v == mode.paper) continue;
          const std::size_t plane = colour ? static_cast<std::size_t>(v) : 1;
          data[plane][static_cast<std::size_t>(c * bpc) + byte] |= bit;
          present |= 1u << plane;
        }
      }
      // A blank pass needs no feed of its own, as the next feed_to covers the distance from the
      // last printed one.
      if (present == 0) continue;
      // Rounded from the top of the page each time, so errors do not add up. At 180 rows and 216
      // units per inch, rows 24, 48 and 72 land on 29, 58 and 86.
      if (!w.feed_to((static_cast<long>(first) * head.feed_units + head.feed_dpi / 2) /
                     head.feed_dpi))
        return out.status();
      for (int i = 0; i < (colour ? 7 : 1); ++i) {
        const int plane = colour ? RIBBON_ORDER[static_cast<std::size_t>(i)] : 1;
        if (!(present & (1u << plane))) continue;
        if (colour && RIBBON[static_cast<std::size_t>(plane)] != ribbon) {
          ribbon = RIBBON[static_cast<std::size_t>(plane)];
          if (!w.text(std::string{ESC, 'r', static_cast<char>(ribbon)})) return out.status();
        }
        const auto& d = data[static_cast<std::size_t>(plane)];
        const bool ok = head.adjacent_dots ? w.image(d, columns, -1)
                                           : w.image(d, columns, 0) && w.image(d, columns, 1);
        if (!ok) return out.status();
      }
    }
  }
  std::string end;
  // Puts the ribbon back to code 0 for whatever prints next.
  if (ribbon != 0) end += {ESC, 'r', '\0'};
  end += FF;
  if (!head.ibm) end += {ESC, '@'};
  out.write(end);
  return out.status();
}

}  // namespace zel
