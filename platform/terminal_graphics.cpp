#include "platform/terminal_graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <cairo.h>

namespace zel {

namespace {

constexpr char ESC = '\x1b';

// The CSI parameters of a reply ("ESC [ ? 62 ; 4 c" -> 62, 4).
std::vector<int> csi_numbers(std::string_view s) {
  std::vector<int> out;
  int n = -1;
  for (char c : s.substr(2)) {
    if (c >= '0' && c <= '9') {
      n = (n < 0 ? 0 : n) * 10 + (c - '0');
      if (n > 1'000'000) n = 1'000'000;
    } else if (c == ';') {
      out.push_back(n < 0 ? 0 : n);
      n = -1;
    }
  }
  if (n >= 0) out.push_back(n);
  return out;
}

std::string base64(const std::string& in) {
  static const char* A = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(in[i]) << 16) |
                 (static_cast<unsigned char>(in[i + 1]) << 8) | static_cast<unsigned char>(in[i + 2]);
    out += A[v >> 18];
    out += A[(v >> 12) & 63];
    out += A[(v >> 6) & 63];
    out += A[v & 63];
  }
  if (i < in.size()) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += A[v >> 18];
    out += A[(v >> 12) & 63];
    out += i + 1 < in.size() ? A[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

cairo_status_t append_png(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::string graphics_query() {
  return std::string("\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\") + "\x1b[14t" + "\x1b[c";
}

bool is_device_attributes_reply(std::string_view r) {
  return r.size() >= 4 && r[0] == ESC && r[1] == '[' && r[2] == '?' && r.back() == 'c';
}

TerminalGraphics parse_graphics_replies(const std::vector<std::string>& replies) {
  TerminalGraphics g;
  for (const std::string& r : replies) {
    if (r.size() >= 3 && r[0] == ESC && r[1] == '_' && r[2] == 'G') {
      // "ESC _ G i=31;OK ESC \": the query's image id answered with OK.
      std::size_t semi = r.find(';');
      if (semi != std::string::npos && r.compare(semi + 1, 2, "OK") == 0 &&
          r.find("i=31") != std::string::npos)
        g.kitty = true;
    } else if (is_device_attributes_reply(r)) {
      std::vector<int> attrs = csi_numbers(r.substr(1));
      // The first number is the terminal class; 4 among the rest is sixel.
      for (std::size_t i = 1; i < attrs.size(); ++i)
        if (attrs[i] == 4) g.sixel = true;
    } else if (r.size() > 3 && r[0] == ESC && r[1] == '[' && r.back() == 't') {
      std::vector<int> n = csi_numbers(r);
      if (n.size() == 3 && n[0] == 4 && n[1] > 0 && n[2] > 0) {
        g.height_px = n[1];
        g.width_px = n[2];
      }
    }
  }
  return g;
}

void fit_picture(double aspect, int area_w, int area_h, int& width, int& height) {
  if (!(aspect > 0)) aspect = 4.0 / 3.0;
  width = std::max(area_w, 1);
  height = static_cast<int>(width / aspect);
  if (height > area_h) {
    height = std::max(area_h, 1);
    width = std::max(1, static_cast<int>(height * aspect));
  }
  height = std::max(height, 1);
}

std::string sixel_image(const Picture& p, int w, int h) {
  const IndexedBitmap& bm = p.bitmap;
  std::string out;
  if (bm.width <= 0 || bm.height <= 0 || w <= 0 || h <= 0 || p.palette.empty()) return out;
  // Nearest source pixel of each output pixel.
  std::vector<int> sx(static_cast<std::size_t>(w)), sy(static_cast<std::size_t>(h));
  for (int x = 0; x < w; ++x) sx[x] = static_cast<int>(static_cast<long long>(x) * bm.width / w);
  for (int y = 0; y < h; ++y) sy[y] = static_cast<int>(static_cast<long long>(y) * bm.height / h);
  std::size_t colours = p.palette.size();
  auto colour_at = [&](int x, int y) {
    return std::min<std::size_t>(bm.at(sx[x], sy[y]), colours - 1);
  };

  char buf[64];
  out += "\x1bP0;1;0q";
  std::snprintf(buf, sizeof buf, "\"1;1;%d;%d", w, h);
  out += buf;
  for (std::size_t i = 0; i < colours; ++i) {
    const Rgb& c = p.palette[i];
    std::snprintf(buf, sizeof buf, "#%zu;2;%d;%d;%d", i, c.r * 100 / 255, c.g * 100 / 255,
                  c.b * 100 / 255);
    out += buf;
  }
  std::vector<unsigned char> bits(static_cast<std::size_t>(w));
  std::vector<bool> used(colours);
  for (int band = 0; band < h; band += 6) {
    std::fill(used.begin(), used.end(), false);
    for (int y = band; y < std::min(band + 6, h); ++y)
      for (int x = 0; x < w; ++x) used[colour_at(x, y)] = true;
    bool first = true;
    for (std::size_t c = 0; c < colours; ++c) {
      if (!used[c]) continue;
      for (int x = 0; x < w; ++x) {
        unsigned char b = 0;
        for (int k = 0; k < 6 && band + k < h; ++k)
          if (colour_at(x, band + k) == c) b |= static_cast<unsigned char>(1 << k);
        bits[x] = b;
      }
      if (!first) out += '$';
      first = false;
      std::snprintf(buf, sizeof buf, "#%zu", c);
      out += buf;
      for (int x = 0; x < w;) {
        int run = 1;
        while (x + run < w && bits[x + run] == bits[x]) ++run;
        char ch = static_cast<char>('?' + bits[x]);
        if (run > 3) {
          std::snprintf(buf, sizeof buf, "!%d", run);
          out += buf;
          out += ch;
        } else {
          out.append(static_cast<std::size_t>(run), ch);
        }
        x += run;
      }
    }
    out += '-';
  }
  out += "\x1b\\";
  return out;
}

std::string kitty_image(const Picture& p, int cols, int rows) {
  const IndexedBitmap& bm = p.bitmap;
  if (bm.width <= 0 || bm.height <= 0 || p.palette.empty()) return {};
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, bm.width, bm.height);
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < bm.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < bm.width; ++x) {
      const Rgb& c = p.palette[std::min<std::size_t>(bm.at(x, y), p.palette.size() - 1)];
      row[x] = (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
    }
  }
  cairo_surface_mark_dirty(s);
  std::string png;
  cairo_surface_write_to_png_stream(s, append_png, &png);
  cairo_surface_destroy(s);
  std::string b64 = base64(png);
  // Chunks of at most 4096 bytes; quiet (q=2), so nothing comes back as input.
  std::string out;
  constexpr std::size_t CHUNK = 4096;
  for (std::size_t i = 0; i < b64.size() || i == 0; i += CHUNK) {
    bool more = i + CHUNK < b64.size();
    out += "\x1b_G";
    if (i == 0) {
      char head[96];
      std::snprintf(head, sizeof head, "a=T,f=100,q=2,C=1,c=%d,r=%d,", std::max(cols, 1),
                    std::max(rows, 1));
      out += head;
    }
    out += more ? "m=1;" : "m=0;";
    out += b64.substr(i, CHUNK);
    out += "\x1b\\";
    if (b64.empty()) break;
  }
  return out;
}

std::string kitty_delete() { return "\x1b_Ga=d,d=A,q=2\x1b\\"; }

}  // namespace zel
