#include "output/hpgl_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zel {

namespace {

const std::string ESC = "\x1b";

// A character is two thirds as wide as it is high and takes one and a half
// widths of the line; device units are plotter units (0.025 mm).
constexpr double WIDTH_RATIO = 2.0 / 3.0;
constexpr double CM_PER_UNIT = 0.0025;

std::string fixed(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.3f", v);
  return b;
}

// The label's text: printable ASCII; the end-of-label character and
// anything the plotter's character set lacks become '?'.
std::string label_text(std::string_view s) {
  std::string t;
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    t += c >= 32 && c < 127 ? ch : '?';
  }
  return t;
}

// Landscape logical pages of the LaserJet in 300 dpi dots.
struct LogicalPage {
  int width, length;
  const char* size;
};
LogicalPage laserjet_page(Media m) {
  switch (m) {
    case Media::Legal: return {4080, 2550, "3"};
    case Media::A4: return {3389, 2480, "26"};
    default: return {3180, 2550, "2"};
  }
}

// The plotter's own P1 for the media, so that the page is the default
// P1-P2 frame: the 7475's from its table, the large plotters' round their
// origin at the middle of the paper, the LaserJet's at the picture frame's
// corner.
DevicePoint default_p1(const DeviceMode& m) {
  if (m.hpgl2) return {0, 0};
  if (m.driver == "HP7475") {
    switch (m.media) {
      case Media::AnsiB: return {522, 259};
      case Media::A4: return {603, 521};
      case Media::A3: return {170, 602};
      default: return {250, 596};
    }
  }
  return {-m.width / 2, -m.height / 2};
}

}  // namespace

std::string HpglWriter::xy(DevicePoint p) const {
  return std::to_string(p.x) + "," + std::to_string(mode_.height - p.y);
}

void HpglWriter::begin_page() {
  std::string s;
  if (mode_.hpgl2) {
    // The picture frame is the page, centred on the landscape logical page.
    LogicalPage lp = laserjet_page(mode_.media);
    const int w_dp = (mode_.width * 720 + 1015) / 1016;
    const int h_dp = (mode_.height * 720 + 1015) / 1016;
    const int x = std::max(0, (lp.width - mode_.width * 300 / 1016) / 2);
    const int y = std::max(0, (lp.length - mode_.height * 300 / 1016) / 2);
    s += ESC + "E" + ESC + "&l" + lp.size + "A" + ESC + "&l1O" + ESC + "&l0E" + ESC + "*c" +
         std::to_string(w_dp) + "x" + std::to_string(h_dp) + "Y" + ESC + "*p" +
         std::to_string(x) + "x" + std::to_string(y) + "Y" + ESC + "*c0T" + ESC + "%0B";
  }
  const DevicePoint p1 = default_p1(mode_);
  s += "IN;IP" + std::to_string(p1.x) + "," + std::to_string(p1.y) + "," +
       std::to_string(p1.x + mode_.width) + "," + std::to_string(p1.y + mode_.height) + ";SC0," +
       std::to_string(mode_.width) + ",0," + std::to_string(mode_.height) + ";SP1;LT;";
  if (mode_.hpgl2) s += "PW0.3;";
  s += "\n";
  emit(s);
  pen_ = 1;
  pattern_ = 0xFFFF;
  thickness_ = 1;
  pen_known_ = false;
}

void HpglWriter::end_page() {
  emit("PU;SP0;\n");
  if (mode_.hpgl2) emit(ESC + "%0A" + ESC + "E");
}

void HpglWriter::set_colour(int colour) {
  const int pen = fit_colour(colour, mode_.colours);
  if (pen == pen_) return;
  pen_ = pen;
  emit("SP" + std::to_string(pen) + ";");
}

std::string HpglWriter::line_type(std::uint16_t pattern) const {
  if (pattern == 0xFFFF || pattern == 0) return "LT;";
  // The on-runs of the pattern, taken round the circle.
  int start = 0;
  while (((pattern >> (15 - start)) & 1) || !((pattern >> (15 - (start + 1) % 16)) & 1))
    start = (start + 1) % 16;
  // `start` is an off bit followed by an on bit.
  int runs = 0, on_bits = 0, longest = 0, shortest = 16, run = 0;
  for (int i = 1; i <= 16; ++i) {
    const bool on = (pattern >> (15 - (start + i) % 16)) & 1;
    if (on) {
      ++run;
      ++on_bits;
    }
    if ((!on || i == 16) && run > 0) {
      ++runs;
      longest = std::max(longest, run);
      shortest = std::min(shortest, run);
      run = 0;
    }
  }
  int type;
  int bits = 16 / runs;  // one pattern of the plotter per run
  if (longest <= 2) {
    type = 1;  // dots
  } else if (longest != shortest) {
    type = 4;  // dash and dot
    bits = 16;
  } else {
    type = on_bits * 10 > 16 * 6 ? 3 : 2;  // long or short dashes
  }
  // The plotter's pattern length is a percentage of the P1-P2 diagonal.
  const double unit = mode_.width / 640.0;
  const double diagonal = std::hypot(static_cast<double>(mode_.width), static_cast<double>(mode_.height));
  const double percent = std::clamp(100.0 * bits * unit / diagonal, 0.1, 100.0);
  return "LT" + std::to_string(type) + "," + fixed(percent) + ";";
}

void HpglWriter::set_line_style(std::uint16_t pattern, int thickness) {
  if (pattern != pattern_) emit(line_type(pattern));
  pattern_ = pattern;
  // A pen plotter draws with the pen's own width.
  if (mode_.hpgl2 && thickness != thickness_) emit(thickness > 1 ? "PW0.7;" : "PW0.3;");
  thickness_ = thickness;
}

void HpglWriter::pen_up_to(DevicePoint p) {
  if (pen_known_ && pen_at_ == p) return;
  emit("PU" + xy(p) + ";");
  pen_at_ = p;
  pen_known_ = true;
}

void HpglWriter::move_to(DevicePoint p) { current_ = p; }

void HpglWriter::line_to(DevicePoint p) {
  ++objects_;
  if (drawing()) {
    pen_up_to(current_);
    emit("PD" + xy(p) + ";");
    pen_at_ = p;
  }
  current_ = p;
}

void HpglWriter::polyline(std::span<const DevicePoint> points) {
  if (points.empty()) return;
  current_ = points.front();
  if (points.size() == 1) return;
  objects_ += static_cast<long>(points.size() - 1);
  if (drawing()) {
    pen_up_to(current_);
    // Long polylines in pieces a plotter's buffer takes.
    std::string s = "PD";
    int in_command = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
      if (in_command == 64) {
        s += ";\nPD";
        in_command = 0;
      }
      if (in_command > 0) s += ",";
      s += xy(points[i]);
      ++in_command;
    }
    s += ";\n";
    emit(s);
    pen_at_ = points.back();
  }
  current_ = points.back();
}

void HpglWriter::circle(DevicePoint centre, int radius) {
  ++objects_;
  if (!drawing() || radius <= 0) return;
  pen_up_to(centre);
  emit("CI" + std::to_string(radius) + ";");
}

void HpglWriter::fill_rectangle(DevicePoint a, DevicePoint b, int colour) {
  ++objects_;
  const int pen = fit_colour(colour, mode_.colours);
  if (pen == 0) return;
  const int old = pen_;
  set_colour(pen);
  // Strokes closer than a pen's width, to and fro, as a plotter fills;
  // every plotter and reader takes them alike.
  constexpr int SPACING = 10;  // 0.25 mm
  const int left = std::min(a.x, b.x), right = std::max(a.x, b.x);
  const int top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
  pen_up_to({left, top});
  std::string s = "PD";
  bool forth = true;
  for (int y = top;; y = std::min(y + SPACING, bottom)) {
    if (y != top) {
      s += ',';
      s += xy({forth ? left : right, y});
      s += ',';
    }
    s += xy({forth ? right : left, y});
    pen_at_ = {forth ? right : left, y};
    forth = !forth;
    if (y == bottom) break;
    if (s.size() > 900) {
      s += ";\nPD";
      s += xy(pen_at_);
    }
  }
  emit(s + ";\n");
  set_colour(old);
}

TextExtent HpglWriter::text_extent(std::string_view text, const VectorTextStyle& style) const {
  const double w = style.size * WIDTH_RATIO * style.width_scale;
  const auto n = static_cast<double>(text.size());
  return {n > 0 ? static_cast<int>(std::lround(n * 1.5 * w - 0.5 * w)) : 0, style.size};
}

void HpglWriter::text(DevicePoint at, std::string_view text, const VectorTextStyle& style) {
  ++objects_;
  if (pen_ == 0 || text.empty() || style.size <= 0) return;
  const TextExtent e = text_extent(text, style);
  const double along = static_cast<int>(style.horizontal) * 0.5 * e.width;
  const double across = static_cast<int>(style.vertical) * 0.5 * e.height;
  // The label starts at its baseline's left end.
  DevicePoint start = style.direction == TextDirection::Horizontal
                          ? DevicePoint{static_cast<int>(std::lround(at.x - along)),
                                        static_cast<int>(std::lround(at.y + across))}
                          : DevicePoint{static_cast<int>(std::lround(at.x + across)),
                                        static_cast<int>(std::lround(at.y + along))};
  const double h_cm = style.size * CM_PER_UNIT;
  std::string s = "SI" + fixed(h_cm * WIDTH_RATIO * style.width_scale) + "," + fixed(h_cm) + ";";
  s += style.direction == TextDirection::Horizontal ? "DI1,0;" : "DI0,1;";
  emit(s);
  pen_up_to(start);
  emit("LB" + label_text(text) + "\x03\n");
  pen_known_ = false;  // the pen is now at the label's end
}

}  // namespace zel
