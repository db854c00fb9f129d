// The drawing interface of the graph: what the BGI library gave the PC
// program, for any device that can show or print a picture. The screen
// picture, PNG, SVG, PDF and PostScript files are cairo devices
// (image_device.h, vector_device.h); printers, plotters and PCX files
// implement the same interface; a recording device (recording_device.h)
// lets tests check a layout without pixels.
//
// Coordinates are device pixels, integers, (0, 0) at the top left, y down;
// every primitive includes both end points (a line from x 0 to x 9 covers
// 10 pixels). Anything outside the device is clipped. Texts are CP437 bytes,
// like everything the console shows.
//
// A device implements the protected primitives; the state (colour, line
// style, text style, justification, current position) and the error code
// live here, so every device treats them alike.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};
// Colour index -> colour; the device's maximum colour is size() - 1.
using Palette = std::vector<Rgb>;

// The 16 colours of the PC (the EGA/VGA default palette): 0 black, 1 blue,
// 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, 8 dark grey,
// 9 light blue, 10 light green, 11 light cyan, 12 light red, 13 light
// magenta, 14 yellow, 15 white.
const Palette& pc_palette();
// Black and white: the CGA's high-resolution mode, and monochrome printers.
const Palette& two_colour_palette();

// The shape of a pixel as BGI's getaspectratio gives it: a pixel is x wide
// for y high (10000 : 10000 is square; 7292 : 10000 is narrower than high).
struct AspectRatio {
  int x = 10000;
  int y = 10000;
  bool operator==(const AspectRatio&) const = default;
};

struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

// What a device is: its size in pixels, its colours and its pixel shape.
struct DeviceShape {
  int width = 640;
  int height = 480;
  Palette palette = pc_palette();
  AspectRatio aspect{};
};

// Line patterns: bit k (k = 0 the lowest bit) of the 16-bit pattern says
// whether the k-th pixel of a line, counted from its start point modulo 16,
// is drawn (BGI's user bit line). Every line starts the pattern anew.
constexpr std::uint16_t SOLID_LINE = 0xFFFF;
constexpr int NORM_WIDTH = 1;
constexpr int THICK_WIDTH = 3;

// Fonts by their BGI numbers. The bitmap font has 8 x 8 pixel cells times
// a multiplier; the others are scalable outline fonts found through
// fontconfig (triplex: a serif face, small: a narrow sans face, sans serif:
// a sans face).
constexpr int BITMAP_FONT = 0;
constexpr int TRIPLEX_FONT = 1;
constexpr int SMALL_FONT = 2;
constexpr int SANS_SERIF_FONT = 3;

// Justification of a text against the point it is drawn at: the text's box
// (text_width x text_height) has its left edge, centre or right edge at x,
// and its top edge, centre or bottom edge at y. "Right" and "bottom" mean
// the last column or row of the box is x or y.
enum class HJustify { LEFT, CENTRE, RIGHT };
enum class VJustify { TOP, CENTRE, BOTTOM };

// Error codes, as graphresult gives them (negative numbers, 0 for none).
constexpr int GR_OK = 0;
constexpr int GR_NOT_DETECTED = -2;    // no device of that kind
constexpr int GR_FILE_NOT_FOUND = -3;  // an output file cannot be made
constexpr int GR_NO_MEMORY = -5;
constexpr int GR_FONT_NOT_FOUND = -8;  // no font file for that font
constexpr int GR_INVALID_MODE = -10;   // a size or palette the device cannot have
constexpr int GR_ERROR = -11;          // an argument out of range
constexpr int GR_IO_ERROR = -12;       // writing the output failed
constexpr int GR_INVALID_FONT_NUM = -14;

// The text a code stands for (grapherrormsg), without detail.
std::string graphics_error_message(int code);

// The text style a device draws with.
struct TextStyle {
  int font = BITMAP_FONT;
  // Bitmap font: the cell multiplier (cells of 8 size x 8 size pixels).
  // Other fonts: the height of the text box in pixels.
  int size = 1;
  // Outline fonts: how much wider than its natural shape a character is
  // drawn, in pixels; includes the aspect-ratio correction and any
  // narrowing by fit_text_width. 1 for the bitmap font.
  double x_scale = 1.0;
  HJustify horiz = HJustify::LEFT;
  VJustify vert = VJustify::TOP;
  bool operator==(const TextStyle&) const = default;
};

// Where a text lands: the box its justification puts it in.
struct TextBox {
  int left = 0, top = 0, width = 0, height = 0;
  int right() const { return left + width - 1; }
  int bottom() const { return top + height - 1; }
  bool operator==(const TextBox&) const = default;
};

// A part of the picture kept by save_area, to be put back by restore_area.
// Only the device that made it can put it back.
class SavedArea {
 public:
  SavedArea(int left, int top, int right, int bottom)
      : left(left), top(top), right(right), bottom(bottom) {}
  virtual ~SavedArea() = default;
  const int left, top, right, bottom;
};

class Graphics {
 public:
  explicit Graphics(DeviceShape shape);
  virtual ~Graphics();
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;

  // --- the device ----------------------------------------------------------
  int width() const { return shape_.width; }      // pixels
  int height() const { return shape_.height; }
  int max_x() const { return shape_.width - 1; }  // getmaxx
  int max_y() const { return shape_.height - 1; } // getmaxy
  int max_colour() const { return static_cast<int>(shape_.palette.size()) - 1; }
  const Palette& palette() const { return shape_.palette; }
  AspectRatio aspect_ratio() const { return shape_.aspect; }

  // --- state ---------------------------------------------------------------
  // A colour above max_colour (or below 0) is taken modulo the number of
  // colours, as the video hardware masks it: 63 is white on 16 colours.
  void set_colour(int colour);
  int colour() const { return colour_; }

  // thickness NORM_WIDTH or THICK_WIDTH; anything else is GR_ERROR and
  // keeps the style as it was.
  void set_line_style(std::uint16_t pattern, int thickness);
  std::uint16_t line_pattern() const { return pattern_; }
  int line_thickness() const { return thickness_; }

  void set_text_justify(HJustify horiz, VJustify vert);

  // Bitmap font: size is the cell multiplier (1 or more). Other fonts: the
  // text box is size pixels high, and characters keep their shape on the
  // device's pixels (the aspect ratio widens or narrows them). A font the
  // device cannot find is GR_FONT_NOT_FOUND and a font number it does not
  // know GR_INVALID_FONT_NUM; both keep the style as it was and return false.
  bool set_text_style(int font, int size);
  // Outline fonts: narrows the characters so that `text` is at most
  // max_width pixels wide; a text that fits already is left as it is. Lasts
  // until the next set_text_style. The bitmap font cannot be narrowed.
  void fit_text_width(std::string_view text, int max_width);
  const TextStyle& text_style() const { return text_; }

  // --- drawing -------------------------------------------------------------
  void move_to(int x, int y);
  void line_to(int x, int y);  // from the current position, which moves on
  Point position() const { return position_; }
  void line(int x1, int y1, int x2, int y2);  // the position stays
  void polyline(std::span<const Point> points);
  // In the current colour and thickness (the line pattern does not apply);
  // the vertical radius follows the aspect ratio, so it looks round.
  void circle(int x, int y, int radius);
  void rectangle(int left, int top, int right, int bottom);  // outline
  void bar(int left, int top, int right, int bottom, int colour);  // filled
  // Everything in colour 0; the position goes to (0, 0).
  void clear_device();

  // The text with the current font, size, justification and colour.
  void out_text_xy(int x, int y, std::string_view text);
  int text_width(std::string_view text);
  int text_height(std::string_view text);
  // The box out_text_xy(x, y, text) would fill.
  TextBox text_box(int x, int y, std::string_view text);

  // getimage / putimage: nullptr when the device cannot keep what it drew
  // (a file of vector drawing); the caller then does without.
  std::unique_ptr<SavedArea> save_area(int left, int top, int right, int bottom);
  void restore_area(const SavedArea& area);

  // --- errors --------------------------------------------------------------
  // graphresult: the code of the last error, which is then cleared.
  int result();
  // grapherrormsg: the text of a code; for the code of the last error it
  // also names what failed (the font, the file).
  std::string error_text(int code) const;

  // Ends the picture: a file device writes its file. False when that
  // failed (result() and error_text() tell why). Drawing after it does
  // nothing on file devices.
  virtual bool finish() { return true; }

 protected:
  // --- what a device implements ---------------------------------------------
  // The pen of every line primitive: colour(), line_pattern() and
  // line_thickness(). Coordinates are as the caller gave them (not clipped).
  virtual void draw_line(Point from, Point to) = 0;
  // Default: one draw_line per segment.
  virtual void draw_polyline(std::span<const Point> points);
  virtual void draw_circle(Point centre, int radius) = 0;
  // Default: four draw_lines. left <= right and top <= bottom.
  virtual void draw_rectangle(int left, int top, int right, int bottom);
  virtual void draw_bar(int left, int top, int right, int bottom, int colour) = 0;
  virtual void draw_clear();  // default: a bar of colour 0 over everything
  // `box` is where the justification put the text; `at` is the point given.
  virtual void draw_text(std::string_view text, const TextBox& box, Point at) = 0;

  // Width of a text in an outline font at text_style(); the default uses
  // the cairo font metrics (fonts.h).
  virtual int outline_text_width(std::string_view text, const TextStyle& style);
  // Whether the device has a face for an outline font; the default asks
  // fontconfig. `detail` names what is missing.
  virtual bool outline_font_available(int font, std::string& detail);

  virtual std::unique_ptr<SavedArea> do_save_area(int left, int top, int right, int bottom);
  virtual void do_restore_area(const SavedArea& area);

  void report_error(int code, std::string detail = {});

 private:
  DeviceShape shape_;
  int colour_;
  std::uint16_t pattern_ = SOLID_LINE;
  int thickness_ = NORM_WIDTH;
  TextStyle text_;
  double fit_ = 1.0;  // narrowing by fit_text_width
  Point position_{};
  int error_ = GR_OK;
  int detail_code_ = GR_OK;
  std::string detail_;
};

// --- the video modes of the graph's screen -------------------------------------

// A screen picture of the size and colours of a PC video mode, meant to be
// seen at 4 : 3 (the aspect ratio follows from that).
struct VideoMode {
  std::string name;  // "cga", "ega", "vga"
  DeviceShape shape;
};

// The video_mode setting: "cga" is 640 x 200 in 2 colours, "ega" 640 x 350
// in 16 colours, anything else (empty: the best there is) 640 x 480 in 16
// colours. Case does not matter.
VideoMode video_mode_for(std::string_view setting);

// The aspect ratio of a picture of width x height pixels seen at 4 : 3.
AspectRatio aspect_for_4_3(int width, int height);

}  // namespace zel
