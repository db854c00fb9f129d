#include "output/printer_device.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "output/raster_output.h"
#include "output/vector_writer.h"
#include "platform/byte_sink.h"
#include "platform/image_device.h"

namespace zel {

namespace {

int luminance(const Rgb& c) { return 299 * c.r + 587 * c.g + 114 * c.b; }

// The drawing interface counts a line pattern's pixels from the lowest bit;
// the vector writers read theirs from the highest.
std::uint16_t reversed(std::uint16_t pattern) {
  std::uint16_t r = 0;
  for (int i = 0; i < 16; ++i)
    if (pattern & (1U << i)) r = static_cast<std::uint16_t>(r | (0x8000U >> i));
  return r;
}

VectorFont vector_font(int font) {
  switch (font) {
    case TRIPLEX_FONT: return VectorFont::Triplex;
    case SMALL_FONT: return VectorFont::Small;
    case SANS_SERIF_FONT: return VectorFont::SansSerif;
    default: return VectorFont::Bitmap;
  }
}

DevicePoint device_point(Point p) { return {p.x, p.y}; }

class RasterPrinter final : public ImageDevice, public PrintOutput {
 public:
  RasterPrinter(const DeviceMode& mode, const PrintTarget& target, const DeliveryOptions& delivery)
      : ImageDevice(device_shape(mode), PageOnly{static_cast<long long>(MAX_RASTER_PIXELS)}),
        mode_(mode),
        target_(target),
        delivery_(delivery) {
    if (bitmap().valid() && mode_.paper != 0)
      ImageDevice::draw_bar(0, 0, max_x(), max_y(), mode_.paper);
    set_colour(ink_colour(mode_));
  }

  const DeviceMode& device_mode() const override { return mode_; }
  PrinterStatus print_status() const override { return status_; }
  PlotStatistics statistics() const override { return raster_statistics(bitmap(), objects_); }

  bool finish() override {
    if (status_ != PrinterStatus::NoStatus) return status_ == PrinterStatus::Normal;
    if (!bitmap().valid()) {
      status_ = PrinterStatus::InsufficientMemory;
    } else {
      auto dest = open_print_destination(target_, delivery_);
      status_ = print_page(bitmap(), mode_, *dest);
    }
    if (status_ != PrinterStatus::Normal)
      report_error(GR_IO_ERROR, std::string(printer_status_text(status_)));
    return status_ == PrinterStatus::Normal;
  }

 protected:
  void draw_line(Point from, Point to) override {
    ++objects_;
    ImageDevice::draw_line(from, to);
  }
  void draw_circle(Point centre, int radius) override {
    ++objects_;
    ImageDevice::draw_circle(centre, radius);
  }
  void draw_bar(int left, int top, int right, int bottom, int colour) override {
    ++objects_;
    ImageDevice::draw_bar(left, top, right, bottom, colour);
  }
  // A cleared page is blank paper.
  void draw_clear() override { ImageDevice::draw_bar(0, 0, max_x(), max_y(), mode_.paper); }
  void draw_text(std::string_view text, const TextBox& box, Point at) override {
    ++objects_;
    ImageDevice::draw_text(text, box, at);
  }

 private:
  const DeviceMode mode_;
  const PrintTarget target_;
  const DeliveryOptions delivery_;
  PrinterStatus status_ = PrinterStatus::NoStatus;
  long objects_ = 0;
};

// The commands are kept until the page is finished, so that a job that
// fails or is never printed leaves nothing half-sent.
class VectorPrinter final : public Graphics, public PrintOutput {
 public:
  VectorPrinter(const DeviceMode& mode, const PrintTarget& target, const DeliveryOptions& delivery)
      : Graphics(device_shape(mode)),
        mode_(mode),
        target_(target),
        delivery_(delivery),
        writer_(make_vector_writer(mode_, commands_)) {
    writer_->begin_page();
    set_colour(ink_colour(mode_));
  }

  const DeviceMode& device_mode() const override { return mode_; }
  PrinterStatus print_status() const override { return status_; }
  PlotStatistics statistics() const override { return writer_->statistics(); }

  bool finish() override {
    if (status_ != PrinterStatus::NoStatus) return status_ == PrinterStatus::Normal;
    writer_->end_page();
    auto dest = open_print_destination(target_, delivery_);
    dest->write(commands_.bytes);
    status_ = dest->finish();
    commands_.bytes = {};
    if (status_ != PrinterStatus::Normal)
      report_error(GR_IO_ERROR, std::string(printer_status_text(status_)));
    return status_ == PrinterStatus::Normal;
  }

 protected:
  void draw_line(Point from, Point to) override {
    if (!pen(line_pattern())) return;
    writer_->line(device_point(from), device_point(to));
  }
  void draw_polyline(std::span<const Point> points) override {
    if (!pen(line_pattern())) return;
    std::vector<DevicePoint> p;
    p.reserve(points.size() + 1);
    for (Point q : points) p.push_back(device_point(q));
    if (p.size() == 1) p.push_back(p.front());  // a dot
    writer_->polyline(p);
  }
  void draw_circle(Point centre, int radius) override {
    // Circles are solid whatever the line pattern.
    if (!pen(SOLID_LINE)) return;
    writer_->circle(device_point(centre), radius);
  }
  void draw_bar(int left, int top, int right, int bottom, int colour) override {
    if (finished()) return;
    writer_->fill_rectangle({left, top}, {right, bottom}, colour);
  }
  void draw_clear() override { draw_bar(0, 0, max_x(), max_y(), mode_.paper); }
  void draw_text(std::string_view text, const TextBox& box, Point) override {
    if (finished()) return;
    VectorTextStyle style = vector_style(text_style());
    // The box is where the layout put the text: the writer fills it, its
    // capitals as tall as a face's capitals are in a box of that height.
    const int natural = writer_->text_extent(text, style).width;
    if (natural > 0 && box.width > 0) style.width_scale = static_cast<double>(box.width) / natural;
    style.horizontal = HorizontalJustify::Left;
    style.vertical = VerticalJustify::Bottom;
    writer_->set_colour(colour());
    writer_->text({box.left, box.top + baseline(text_style())}, text, style);
  }
  int outline_text_width(std::string_view text, const TextStyle& style) override {
    const int natural = writer_->text_extent(text, vector_style(style)).width;
    return static_cast<int>(std::lround(natural * style.x_scale));
  }
  // The writers bring their own fonts: the printer's and the plotter's.
  bool outline_font_available(int, std::string&) override { return true; }

 private:
  bool finished() const { return status_ != PrinterStatus::NoStatus; }

  // A face's capitals take about 0.6 of its text box and its baseline lies
  // at about 0.78 (ascent over ascent and descent); the bitmap font's cell
  // has its capitals in the top three quarters and its baseline one row of
  // its multiplier above the bottom.
  static VectorTextStyle vector_style(const TextStyle& s) {
    VectorTextStyle v;
    v.font = vector_font(s.font);
    v.size = s.font == BITMAP_FONT ? 6 * s.size
                                   : std::max(1, static_cast<int>(std::lround(s.size * 0.6)));
    return v;
  }
  static int baseline(const TextStyle& s) {
    return s.font == BITMAP_FONT ? 7 * s.size : static_cast<int>(std::lround(s.size * 0.78));
  }

  // The current colour and the given pattern with the current thickness,
  // sent only when they change.
  bool pen(std::uint16_t pattern) {
    if (finished()) return false;
    writer_->set_colour(colour());
    if (!style_sent_ || pattern != pattern_sent_ || line_thickness() != thickness_sent_) {
      writer_->set_line_style(reversed(pattern), line_thickness());
      pattern_sent_ = pattern;
      thickness_sent_ = line_thickness();
      style_sent_ = true;
    }
    return true;
  }

  const DeviceMode mode_;
  const PrintTarget target_;
  const DeliveryOptions delivery_;
  MemorySink commands_;
  std::unique_ptr<VectorWriter> writer_;
  PrinterStatus status_ = PrinterStatus::NoStatus;
  bool style_sent_ = false;
  std::uint16_t pattern_sent_ = SOLID_LINE;
  int thickness_sent_ = NORM_WIDTH;
};

}  // namespace

DeviceShape device_shape(const DeviceMode& mode) {
  DeviceShape s;
  s.width = mode.width;
  s.height = mode.height;
  s.palette.assign(mode.palette.begin(), mode.palette.end());
  // A unit dpi_y / dpi_x as wide as it is high.
  s.aspect = {static_cast<int>(std::lround(10000.0 * mode.dpi_y / mode.dpi_x)), 10000};
  return s;
}

int ink_colour(const DeviceMode& mode) {
  int ink = -1;
  for (int c = 0; c < static_cast<int>(mode.palette.size()); ++c) {
    if (c == mode.paper) continue;
    if (ink < 0 || luminance(mode.palette[static_cast<std::size_t>(c)]) <
                       luminance(mode.palette[static_cast<std::size_t>(ink)]))
      ink = c;
  }
  return ink < 0 ? 0 : ink;
}

std::unique_ptr<Graphics> make_printer_device(const DeviceMode& mode, const PrintTarget& target,
                                              const DeliveryOptions& delivery) {
  if (mode.vector) return std::make_unique<VectorPrinter>(mode, target, delivery);
  return std::make_unique<RasterPrinter>(mode, target, delivery);
}

PrintOutput* print_output(Graphics& device) { return dynamic_cast<PrintOutput*>(&device); }

std::optional<DeviceMode> printer_device_mode(const PrinterOptions& o, int printer_mode) {
  if (o.printer == "BITMAP") return pcx_mode(o.pcx_width, o.pcx_height, o.pcx_colours);
  return find_device_mode(o.printer, printer_mode);
}

}  // namespace zel
