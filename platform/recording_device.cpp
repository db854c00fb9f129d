#include "platform/recording_device.h"

#include <cmath>
#include <cstdio>

namespace zel {

namespace {

const char* kind_name(DrawCall::Kind k) {
  switch (k) {
    case DrawCall::Kind::LINE: return "line";
    case DrawCall::Kind::POLYLINE: return "polyline";
    case DrawCall::Kind::CIRCLE: return "circle";
    case DrawCall::Kind::RECTANGLE: return "rectangle";
    case DrawCall::Kind::BAR: return "bar";
    case DrawCall::Kind::CLEAR: return "clear";
    case DrawCall::Kind::TEXT: return "text";
    case DrawCall::Kind::SAVE: return "save";
    case DrawCall::Kind::RESTORE: return "restore";
  }
  return "?";
}

const char* horiz_name(HJustify h) {
  return h == HJustify::LEFT ? "left" : h == HJustify::CENTRE ? "centre" : "right";
}
const char* vert_name(VJustify v) {
  return v == VJustify::TOP ? "top" : v == VJustify::CENTRE ? "centre" : "bottom";
}

std::string points_text(const std::vector<Point>& points) {
  std::string s;
  for (const Point& p : points) {
    if (!s.empty()) s += ' ';
    s.append(std::to_string(p.x)).append(",").append(std::to_string(p.y));
  }
  return s;
}

}  // namespace

RecordingDevice::RecordingDevice(DeviceShape shape) : Graphics(std::move(shape)) {}

DrawCall RecordingDevice::pen_call(DrawCall::Kind kind) const {
  DrawCall c;
  c.kind = kind;
  c.colour = colour();
  c.pattern = line_pattern();
  c.thickness = line_thickness();
  return c;
}

void RecordingDevice::draw_line(Point from, Point to) {
  DrawCall c = pen_call(DrawCall::Kind::LINE);
  c.points = {from, to};
  calls_.push_back(std::move(c));
}

void RecordingDevice::draw_polyline(std::span<const Point> points) {
  DrawCall c = pen_call(DrawCall::Kind::POLYLINE);
  c.points.assign(points.begin(), points.end());
  calls_.push_back(std::move(c));
}

void RecordingDevice::draw_circle(Point centre, int radius) {
  DrawCall c = pen_call(DrawCall::Kind::CIRCLE);
  c.points = {centre};
  c.radius = radius;
  calls_.push_back(std::move(c));
}

void RecordingDevice::draw_rectangle(int left, int top, int right, int bottom) {
  DrawCall c = pen_call(DrawCall::Kind::RECTANGLE);
  c.points = {{left, top}, {right, bottom}};
  calls_.push_back(std::move(c));
}

void RecordingDevice::draw_bar(int left, int top, int right, int bottom, int colour) {
  DrawCall c = pen_call(DrawCall::Kind::BAR);
  c.points = {{left, top}, {right, bottom}};
  c.colour = colour;
  calls_.push_back(std::move(c));
}

void RecordingDevice::draw_clear() {
  DrawCall c = pen_call(DrawCall::Kind::CLEAR);
  c.colour = 0;
  calls_.push_back(std::move(c));
}

void RecordingDevice::draw_text(std::string_view text, const TextBox& box, Point at) {
  DrawCall c = pen_call(DrawCall::Kind::TEXT);
  c.points = {at};
  c.text = std::string(text);
  c.style = text_style();
  c.box = box;
  calls_.push_back(std::move(c));
}

int RecordingDevice::outline_text_width(std::string_view text, const TextStyle& style) {
  return static_cast<int>(
      std::lround(static_cast<double>(text.size()) * style.size * 3.0 / 5.0 * style.x_scale));
}

bool RecordingDevice::outline_font_available(int font, std::string& detail) {
  if (!missing_.count(font)) return true;
  detail = "font " + std::to_string(font) + " removed";
  return false;
}

std::unique_ptr<SavedArea> RecordingDevice::do_save_area(int left, int top, int right,
                                                         int bottom) {
  DrawCall c = pen_call(DrawCall::Kind::SAVE);
  c.points = {{left, top}, {right, bottom}};
  calls_.push_back(std::move(c));
  return std::make_unique<SavedArea>(left, top, right, bottom);
}

void RecordingDevice::do_restore_area(const SavedArea& area) {
  DrawCall c = pen_call(DrawCall::Kind::RESTORE);
  c.points = {{area.left, area.top}, {area.right, area.bottom}};
  calls_.push_back(std::move(c));
}

std::vector<DrawCall> RecordingDevice::calls_of(DrawCall::Kind kind) const {
  std::vector<DrawCall> out;
  for (const auto& c : calls_)
    if (c.kind == kind) out.push_back(c);
  return out;
}

std::vector<DrawCall> RecordingDevice::texts(std::string_view text) const {
  std::vector<DrawCall> out;
  for (const auto& c : calls_)
    if (c.kind == DrawCall::Kind::TEXT && c.text == text) out.push_back(c);
  return out;
}

std::string RecordingDevice::describe(const DrawCall& c) {
  std::string s = kind_name(c.kind);
  char buf[160];
  switch (c.kind) {
    case DrawCall::Kind::TEXT:
      std::snprintf(buf, sizeof buf, " at %d,%d font %d size %d", c.points[0].x, c.points[0].y,
                    c.style.font, c.style.size);
      // Appended piece by piece: GCC 12 warns wrongly about the temporaries.
      s.append(" '").append(c.text).append("'").append(buf);
      s.append(" ").append(horiz_name(c.style.horiz)).append(" ").append(vert_name(c.style.vert));
      std::snprintf(buf, sizeof buf, " box %d,%d %dx%d colour %d", c.box.left, c.box.top,
                    c.box.width, c.box.height, c.colour);
      s += buf;
      return s;
    case DrawCall::Kind::CIRCLE:
      std::snprintf(buf, sizeof buf, " %d,%d radius %d colour %d width %d", c.points[0].x,
                    c.points[0].y, c.radius, c.colour, c.thickness);
      return s + buf;
    case DrawCall::Kind::BAR:
    case DrawCall::Kind::CLEAR:
    case DrawCall::Kind::SAVE:
    case DrawCall::Kind::RESTORE:
      if (!c.points.empty()) s.append(" ").append(points_text(c.points));
      if (c.kind == DrawCall::Kind::BAR || c.kind == DrawCall::Kind::CLEAR)
        s.append(" colour ").append(std::to_string(c.colour));
      return s;
    default:
      std::snprintf(buf, sizeof buf, " colour %d pattern %04X width %d", c.colour, c.pattern,
                    c.thickness);
      return s.append(" ").append(points_text(c.points)).append(buf);
  }
}

std::string RecordingDevice::describe() const {
  std::string s;
  for (const auto& c : calls_) s += describe(c) + "\n";
  return s;
}

}  // namespace zel
