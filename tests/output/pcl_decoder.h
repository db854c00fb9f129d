// Reads PCL streams back: the escape sequences as commands, and the raster
// rows as the printer would build them (planes, compression mode 2).
#pragma once

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zel::test {

// The view owns nothing: the vector must outlive it and must not be resized while it is in use.
inline std::string_view as_string_view(const std::vector<std::uint8_t>& b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

struct PclCommand {
  std::string name;  // "E", "*t300R", "*b12W", or "\r", "\f" for those bytes
  // The number inside the name, or 0 if the sequence has none.
  long value = 0;
  std::string data;  // what a data command carries
};

// Splits a stream into commands. On a fault it sets error and returns the commands read so far;
// otherwise it leaves error alone, so callers must pass in an empty string to tell the two apart.
inline std::vector<PclCommand> parse_pcl(std::string_view s, std::string* error) {
  std::vector<PclCommand> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i++];
    if (c != 27) {
      if (c == '\r' || c == '\f' || c == '\n') {
        out.push_back({std::string(1, c), 0, {}});
        continue;
      }
      if (error) *error = "stray byte " + std::to_string(static_cast<unsigned char>(c));
      return out;
    }
    if (i >= s.size()) break;
    const char p = s[i++];
    // A second byte outside 0x21 to 0x2F makes a two-byte sequence such as ESC E, with no number
    // or data to read.
    if (p < 0x21 || p > 0x2F) {
      out.push_back({std::string(1, p), 0, {}});
      continue;
    }
    std::string prefix(1, p);
    // ESC%0B has its number straight after the %, whereas the other sequences have a group letter
    // first, like the t of ESC*t300R.
    if (p != '%') {
      if (i >= s.size()) break;
      prefix += s[i++];
    }
    // One escape can carry several commands that share its prefix. ESC&l2a1O comes out as "&l2A"
    // and "&l1O": the lower-case a keeps the loop going and the upper-case O ends it.
    for (;;) {
      std::string number;
      while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '-' ||
                              s[i] == '+' || s[i] == '.'))
        number += s[i++];
      if (i >= s.size()) {
        if (error) *error = "sequence cut short";
        return out;
      }
      const char term = s[i++];
      const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(term)));
      PclCommand cmd{prefix + number + upper, number.empty() ? 0 : std::stol(number), {}};
      // These two are followed by as many raw bytes as their number says. They have to be taken
      // out here, because a data byte may equal ESC and would be read as a new command.
      if ((prefix == "*b" && (upper == 'W' || upper == 'V'))) {
        const auto n = static_cast<std::size_t>(cmd.value);
        if (i + n > s.size()) {
          if (error) *error = "data cut short";
          return out;
        }
        cmd.data = std::string(s.substr(i, n));
        i += n;
      }
      out.push_back(cmd);
      if (term >= 0x40 && term <= 0x5E) break;  // upper case ends the sequence
    }
  }
  return out;
}

// Undoes PackBits. A count n from 0 to 127 is followed by n + 1 literal bytes, and a negative one
// by a single byte to repeat 1 - n times: 0xFD 0x03 has n = -3 and gives four 3s. A count of -128
// adds nothing. On a fault the bytes decoded so far are returned.
inline std::vector<std::uint8_t> unpack_bits(std::string_view in, std::string* error) {
  std::vector<std::uint8_t> out;
  std::size_t i = 0;
  while (i < in.size()) {
    const auto n = static_cast<signed char>(in[i++]);
    if (n >= 0) {
      if (i + static_cast<std::size_t>(n) + 1 > in.size()) {
        if (error) *error = "literal past the row";
        return out;
      }
      for (int k = 0; k <= n; ++k) out.push_back(static_cast<std::uint8_t>(in[i++]));
    } else if (n != -128) {
      if (i >= in.size()) {
        if (error) *error = "run past the row";
        return out;
      }
      const auto b = static_cast<std::uint8_t>(in[i++]);
      for (int k = 0; k < 1 - n; ++k) out.push_back(b);
    }
  }
  return out;
}

struct PclRaster {
  std::vector<std::string> names;                 // every command, in order
  std::vector<std::vector<std::uint8_t>> rows;    // colour number per dot
  // Holds one entry for each V or W command, so a row of three planes adds three.
  std::vector<std::size_t> row_bytes;             // bytes sent per plane row
  std::string error;
};

// The raster rows between start and end of graphics, `columns` dots wide:
// each dot's value has plane k as bit k.
inline PclRaster decode_pcl(std::string_view s, int columns) {
  PclRaster r;
  const auto commands = parse_pcl(s, &r.error);
  // A compression mode stays in force until another *b#M command, across rows too.
  int compression = 0;
  bool raster = false;
  std::vector<std::vector<std::uint8_t>> planes;
  for (const PclCommand& c : commands) {
    r.names.push_back(c.name);
    if (c.name.starts_with("*b") && c.name.ends_with("M")) compression = static_cast<int>(c.value);
    if (c.name.starts_with("*r") && c.name.ends_with("A")) raster = true;
    if (c.name == "*rB" || c.name == "*rC") raster = false;
    // V sends a plane and stays on the same row; W sends the last plane and ends the row. Planes
    // therefore pile up until a W: the sequence V, V, W makes one row whose bit 2 comes from the
    // W.
    const bool plane = c.name.starts_with("*b") && c.name.ends_with("V");
    const bool row = c.name.starts_with("*b") && c.name.ends_with("W");
    if (!plane && !row) continue;
    if (!raster) r.error = "raster data outside graphics";
    std::vector<std::uint8_t> bytes;
    if (compression == 2) {
      bytes = unpack_bits(c.data, &r.error);
    } else if (compression == 0) {
      bytes.assign(c.data.begin(), c.data.end());
    } else {
      r.error = "compression " + std::to_string(compression);
    }
    // Records the length as sent, before unpacking, so tests can see how far a row was trimmed.
    r.row_bytes.push_back(c.data.size());
    planes.push_back(bytes);
    if (!row) continue;
    std::vector<std::uint8_t> dots(static_cast<std::size_t>(columns), 0);
    for (std::size_t k = 0; k < planes.size(); ++k) {
      for (int x = 0; x < columns; ++x) {
        const std::size_t b = static_cast<std::size_t>(x / 8);
        // The leftmost dot is a byte's top bit: x = 10 is bit 5 of byte 1. Dots past the bytes
        // sent count as 0, which is how a shortened row is filled up.
        const bool on = b < planes[k].size() && ((planes[k][b] >> (7 - x % 8)) & 1);
        if (on) dots[static_cast<std::size_t>(x)] |= static_cast<std::uint8_t>(1 << k);
      }
    }
    r.rows.push_back(dots);
    planes.clear();
  }
  return r;
}

}  // namespace zel::test
