// Reads Epson and Proprinter bit-image streams back onto paper, as the
// printer would put the dots: the tests' stand-in for a real printer.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "output/dot_matrix_encoder.h"

namespace zel::test {

struct DecodedPaper {
  int rows = 0;
  int columns = 0;
  std::vector<std::uint8_t> dots;  // colour number per dot, 0 where none
  std::string error;               // empty when the stream made sense
  bool form_feed = false;
  int passes = 0;

  std::uint8_t at(int r, int c) const {
    return dots[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) +
                static_cast<std::size_t>(c)];
  }
};

// Ribbon codes to the Epson colour list: 0 black is 7.
inline int colour_of_ribbon(int ribbon) { return ribbon == 0 ? 7 : ribbon; }

inline DecodedPaper decode_dot_matrix(std::string_view s, const DotMatrixHead& head, bool colour,
                                      int rows, int columns) {
  DecodedPaper p;
  p.rows = rows;
  p.columns = columns;
  p.dots.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), 0);
  const double pitch = static_cast<double>(head.feed_units) / head.pin_dpi;
  long pos = 0;
  int spacing = head.feed_units / 6;
  int ribbon = 0;
  std::size_t i = 0;
  auto byte = [&]() -> int {
    if (i >= s.size()) {
      p.error = "stream ends inside a command";
      return 0;
    }
    return static_cast<unsigned char>(s[i++]);
  };
  auto place = [&](int density, int ncols) {
    if (density != head.density) p.error = "density " + std::to_string(density);
    const int bpc = head.pins / 8;
    ++p.passes;
    std::vector<bool> previous(static_cast<std::size_t>(head.pins), false);
    for (int c = 0; c < ncols && p.error.empty(); ++c) {
      for (int b = 0; b < bpc; ++b) {
        const int v = byte();
        for (int bit = 0; bit < 8; ++bit) {
          const int pin = b * 8 + bit;
          const bool on = (v >> (7 - bit)) & 1;
          if (on && !head.adjacent_dots && previous[static_cast<std::size_t>(pin)])
            p.error = "neighbouring dots in one pass";
          previous[static_cast<std::size_t>(pin)] = on;
          if (!on) continue;
          const long r = std::lround((pos + pin * pitch) * head.feed_dpi / head.feed_units);
          if (r >= rows || c >= columns) {
            p.error = "dot off the page at " + std::to_string(r) + "," + std::to_string(c);
            return;
          }
          auto& d = p.dots[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) +
                           static_cast<std::size_t>(c)];
          const int want = colour ? colour_of_ribbon(ribbon) : 1;
          if (d != 0 && d != want) p.error = "dot printed in two colours";
          d = static_cast<std::uint8_t>(want);
        }
      }
    }
  };
  while (i < s.size() && p.error.empty()) {
    const int c = byte();
    if (c == '\r') continue;
    if (c == '\n' && head.line_spacing_feed) {
      pos += spacing;
      continue;
    }
    if (c == '\f') {
      p.form_feed = true;
      continue;
    }
    if (c != 27) {
      p.error = "stray byte " + std::to_string(c);
      break;
    }
    const int cmd = byte();
    if (cmd == '@' && !head.ibm) {
      ribbon = 0;
    } else if (cmd == 'J' && !head.line_spacing_feed) {
      pos += byte();
    } else if (cmd == '+' && head.line_spacing_feed) {
      spacing = byte();
    } else if (cmd == 'r' && !head.ibm) {
      ribbon = byte();
    } else if (cmd == '*' && !head.ibm) {
      const int m = byte();
      const int lo = byte(), hi = byte();
      place(m, lo + 256 * hi);
    } else if (cmd == '[' && head.ibm) {
      if (byte() != 'g') p.error = "ESC [ without g";
      const int lo = byte(), hi = byte();
      const int m = byte();
      const int count = lo + 256 * hi - 1;
      if (count % (head.pins / 8) != 0) p.error = "partial column";
      place(m, count / (head.pins / 8));
    } else {
      p.error = "unknown command ESC " + std::to_string(cmd);
    }
  }
  return p;
}

}  // namespace zel::test
