// The raster device, pixel by pixel on small pictures: line patterns,
// thickness, circles on narrow pixels, bars, clipping, texts in their
// boxes, saved areas, and PNG files read back through cairo.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <cairo.h>
#include <unistd.h>

#include "platform/fonts.h"
#include "platform/image_device.h"

namespace zel {
namespace {

DeviceShape small(int w, int h, AspectRatio aspect = {}) { return {w, h, pc_palette(), aspect}; }

// The row (or column) of a picture as '#' for colour c and '.' otherwise.
std::string row_of(const ImageDevice& d, int y, int c = 15) {
  std::string s;
  for (int x = 0; x < d.width(); ++x) s += d.index_at(x, y) == c ? '#' : '.';
  return s;
}
std::string column_of(const ImageDevice& d, int x, int c = 15) {
  std::string s;
  for (int y = 0; y < d.height(); ++y) s += d.index_at(x, y) == c ? '#' : '.';
  return s;
}

int count(const ImageDevice& d, int c) {
  int n = 0;
  for (auto p : d.bitmap().pixels) n += p == c;
  return n;
}

TEST(ImageDeviceTest, LinePatternsRepeatPixelByPixelFromTheStartPoint) {
  struct Case {
    std::uint16_t pattern;
    const char* row;  // a line from x 0 to x 31 (or 31 to 0)
  } cases[] = {
      {SOLID_LINE, "################################"},
      {0x3030, "....##......##......##......##.."},
      {0x1010, "....#.......#.......#.......#..."},
      {0x0001, "#...............#..............."},
      {0x8000, "...............#...............#"},
      {0x0000, "................................"},
  };
  for (const auto& c : cases) {
    ImageDevice d(small(32, 3));
    d.set_line_style(c.pattern, NORM_WIDTH);
    d.line(0, 1, 31, 1);
    EXPECT_EQ(row_of(d, 1), c.row) << std::hex << c.pattern;
    EXPECT_EQ(row_of(d, 0), std::string(32, '.'));

    // Drawn the other way, the pattern starts at the other end.
    ImageDevice back(small(32, 3));
    back.set_line_style(c.pattern, NORM_WIDTH);
    back.line(31, 1, 0, 1);
    std::string reversed(c.row);
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(row_of(back, 1), reversed) << std::hex << c.pattern;
  }
  // Vertical grid lines count down their pixels the same way.
  ImageDevice v(small(3, 20));
  v.set_line_style(0x0001, NORM_WIDTH);
  v.line(1, 2, 1, 19);
  EXPECT_EQ(column_of(v, 1), "..#...............#.");
}

TEST(ImageDeviceTest, ThickLinesAreThreePixelsAcrossTheirMainDirection) {
  ImageDevice d(small(12, 12));
  d.set_line_style(SOLID_LINE, THICK_WIDTH);
  d.line(2, 5, 9, 5);
  EXPECT_EQ(row_of(d, 4), "..########..");
  EXPECT_EQ(row_of(d, 5), "..########..");
  EXPECT_EQ(row_of(d, 6), "..########..");
  EXPECT_EQ(row_of(d, 3), "............");
  ImageDevice v(small(12, 12));
  v.set_line_style(0x5555, THICK_WIDTH);  // every other pixel, three wide
  v.line(6, 0, 6, 5);
  EXPECT_EQ(row_of(v, 0), ".....###....");
  EXPECT_EQ(row_of(v, 1), "............");
  EXPECT_EQ(row_of(v, 2), ".....###....");
}

TEST(ImageDeviceTest, LinesIncludeBothEndsAndAreClipped) {
  ImageDevice d(small(10, 10));
  d.set_colour(4);
  d.line(-5, -5, 20, 20);  // the diagonal, partly outside
  for (int i = 0; i < 10; ++i) EXPECT_EQ(d.index_at(i, i), 4) << i;
  EXPECT_EQ(count(d, 4), 10);
  d.move_to(3, 0);
  d.line_to(3, 0);  // a single point
  EXPECT_EQ(d.index_at(3, 0), 4);
  EXPECT_EQ(d.index_at(-1, 0), -1);
}

TEST(ImageDeviceTest, CirclesFollowThePixelShape) {
  // Square pixels: as wide as high.
  ImageDevice vga(small(41, 41));
  vga.circle(20, 20, 10);
  EXPECT_EQ(vga.index_at(30, 20), 15);
  EXPECT_EQ(vga.index_at(10, 20), 15);
  EXPECT_EQ(vga.index_at(20, 10), 15);
  EXPECT_EQ(vga.index_at(20, 30), 15);
  EXPECT_EQ(vga.index_at(20, 20), 0);
  // CGA pixels are 2.4 times as high as wide: the circle is 10 wide and
  // about 4 high in pixels, round on the screen.
  ImageDevice cga(small(41, 41, {4167, 10000}));
  cga.circle(20, 20, 10);
  EXPECT_EQ(cga.index_at(30, 20), 15);
  EXPECT_EQ(cga.index_at(20, 16), 15);
  EXPECT_EQ(cga.index_at(20, 24), 15);
  EXPECT_EQ(column_of(cga, 20).find('#'), 16u);
  // A marker of radius 3 is closed: every column across it is hit.
  ImageDevice m(small(11, 11));
  m.circle(5, 5, 3);
  for (int x = 2; x <= 8; ++x) EXPECT_NE(column_of(m, x).find('#'), std::string::npos) << x;
}

TEST(ImageDeviceTest, BarsAndRectanglesCoverTheirCorners) {
  ImageDevice d(small(8, 6));
  d.bar(6, 4, 1, 1, 9);  // corners in any order
  EXPECT_EQ(row_of(d, 0, 9), "........");
  EXPECT_EQ(row_of(d, 1, 9), ".######.");
  EXPECT_EQ(row_of(d, 4, 9), ".######.");
  EXPECT_EQ(row_of(d, 5, 9), "........");
  d.set_colour(14);
  d.rectangle(1, 1, 6, 4);
  EXPECT_EQ(row_of(d, 1, 14), ".######.");
  EXPECT_EQ(row_of(d, 2, 14), ".#....#.");
  EXPECT_EQ(row_of(d, 2, 9), "..####..");
  d.clear_device();
  EXPECT_EQ(count(d, 0), 48);
}

// The smallest box that holds every pixel of colour c.
TextBox ink_box(const ImageDevice& d, int c) {
  int l = d.width(), t = d.height(), r = -1, b = -1;
  for (int y = 0; y < d.height(); ++y)
    for (int x = 0; x < d.width(); ++x)
      if (d.index_at(x, y) == c) {
        l = std::min(l, x);
        t = std::min(t, y);
        r = std::max(r, x);
        b = std::max(b, y);
      }
  return {l, t, r - l + 1, b - t + 1};
}

TEST(ImageDeviceTest, BitmapTextStaysInsideItsJustifiedCells) {
  struct Case {
    HJustify h;
    VJustify v;
    TextBox cells;
  } cases[] = {
      {HJustify::LEFT, VJustify::TOP, {60, 20, 32, 8}},
      {HJustify::RIGHT, VJustify::CENTRE, {29, 16, 32, 8}},
      {HJustify::CENTRE, VJustify::BOTTOM, {44, 13, 32, 8}},
  };
  for (const auto& c : cases) {
    ImageDevice d(small(120, 40));
    d.set_text_justify(c.h, c.v);
    EXPECT_EQ(d.text_box(60, 20, "HHHH"), c.cells);
    d.out_text_xy(60, 20, "HHHH");
    TextBox ink = ink_box(d, 15);
    EXPECT_GE(ink.left, c.cells.left);
    EXPECT_LE(ink.right(), c.cells.right());
    EXPECT_GE(ink.top, c.cells.top);
    EXPECT_LE(ink.bottom(), c.cells.bottom());
    // Four letters across four cells: ink in the first and the last.
    EXPECT_LT(ink.left, c.cells.left + 8);
    EXPECT_GT(ink.right(), c.cells.right() - 8);
    EXPECT_GE(ink.height, 5);
  }
  // Twice the size: twice the cells.
  ImageDevice big(small(120, 40));
  ASSERT_TRUE(big.set_text_style(BITMAP_FONT, 2));
  big.out_text_xy(0, 0, "HI");
  TextBox ink = ink_box(big, 15);
  EXPECT_LE(ink.right(), 31);
  EXPECT_GT(ink.right(), 23);
  EXPECT_GE(ink.height, 10);
}

TEST(ImageDeviceTest, OutlineTextHasTheHeightAskedForAndIsCrisp) {
  ImageDevice d(small(400, 60));
  ASSERT_TRUE(d.set_text_style(TRIPLEX_FONT, 30)) << d.error_text(d.result());
  d.set_colour(12);
  d.set_text_justify(HJustify::CENTRE, VJustify::TOP);
  d.out_text_xy(200, 10, "Discharge Hg");
  TextBox box = d.text_box(200, 10, "Discharge Hg");
  EXPECT_EQ(box.height, 30);
  TextBox ink = ink_box(d, 12);
  EXPECT_GE(ink.top, box.top - 1);
  EXPECT_LE(ink.bottom(), box.bottom() + 1);
  EXPECT_GE(ink.height, 20);  // capitals and descenders fill most of it
  EXPECT_GE(ink.left, box.left - 2);
  EXPECT_LE(ink.right(), box.right() + 2);
  EXPECT_GT(ink.width, box.width * 9 / 10);
  // No anti-aliasing: only the background and the text colour.
  EXPECT_EQ(count(d, 0) + count(d, 12), 400 * 60);
}

TEST(ImageDeviceTest, EveryOutlineFontIsFound) {
  for (int font : {TRIPLEX_FONT, SMALL_FONT, SANS_SERIF_FONT}) {
    ImageDevice d(small(200, 40));
    EXPECT_TRUE(d.set_text_style(font, 16)) << font << ": " << d.error_text(d.result());
    EXPECT_GT(d.text_width("CHAN ONE"), 30) << font;
  }
  // The narrow face is narrower than the plain one; below the height where
  // its glyphs touch in one-bit pixels the plain one stands in for it.
  ImageDevice d(small(400, 40));
  ASSERT_TRUE(d.set_text_style(SMALL_FONT, CRISP_NARROW_SIZE));
  int narrow = d.text_width("cycle 3 discharge");
  ASSERT_TRUE(d.set_text_style(SANS_SERIF_FONT, CRISP_NARROW_SIZE));
  EXPECT_LT(narrow, d.text_width("cycle 3 discharge"));
  ASSERT_TRUE(d.set_text_style(SMALL_FONT, CRISP_NARROW_SIZE - 1));
  narrow = d.text_width("cycle 3 discharge");
  ASSERT_TRUE(d.set_text_style(SANS_SERIF_FONT, CRISP_NARROW_SIZE - 1));
  EXPECT_EQ(narrow, d.text_width("cycle 3 discharge"));
}

// The columns that hold ink, as runs [first, last].
std::vector<std::pair<int, int>> ink_runs(const ImageDevice& d, int c) {
  std::vector<std::pair<int, int>> runs;
  for (int x = 0; x < d.width(); ++x) {
    bool ink = column_of(d, x, c).find('#') != std::string::npos;
    if (!ink) continue;
    if (!runs.empty() && runs.back().second == x - 1)
      runs.back().second = x;
    else
      runs.push_back({x, x});
  }
  return runs;
}

TEST(ImageDeviceTest, SmallPrintedTextKeepsEveryGlyphApart) {
  // A printer's labels from the smallest a page gets (11 pixels on a 640 x
  // 480 PCX picture) up: each glyph of "Test start: 463" on columns of its
  // own, a space wider than the gaps inside a word, the colon's two dots,
  // and the ink inside the measured width.
  for (int font : {SMALL_FONT, SANS_SERIF_FONT})
    for (int size = 11; size <= 30; ++size) {
      SCOPED_TRACE("font " + std::to_string(font) + " size " + std::to_string(size));
      ImageDevice d(small(400, 60));
      d.set_colour(15);
      ASSERT_TRUE(d.set_text_style(font, size));
      const std::string text = "Test start: 463";
      d.out_text_xy(2, 2, text);
      const auto runs = ink_runs(d, 15);
      ASSERT_EQ(runs.size(), 13u);  // T e s t  s t a r t :  4 6 3
      auto gap = [&](std::size_t i) { return runs[i + 1].first - runs[i].second - 1; };
      for (std::size_t i : {0u, 1u, 2u, 4u, 5u, 6u, 7u, 11u}) {
        EXPECT_GT(gap(3), gap(i)) << i;
        EXPECT_GE(gap(i), 1) << i;
      }
      EXPECT_GT(gap(9), gap(8));
      const std::string colon = column_of(d, (runs[9].first + runs[9].second) / 2, 15);
      EXPECT_EQ(std::count(colon.begin(), colon.end(), '#') > 0 &&
                    colon.find('#', colon.find(".", colon.find('#'))) != std::string::npos,
                true)
          << colon;
      EXPECT_GE(runs.front().first, 2);
      EXPECT_LE(runs.back().second, 2 + d.text_width(text));
    }
}

TEST(ImageDeviceTest, ARestoredAreaIsExactlyAsItWasSaved) {
  ImageDevice d(small(100, 60));
  d.set_colour(10);
  d.line(0, 30, 99, 30);
  d.out_text_xy(10, 26, "Volts");
  std::vector<std::uint8_t> before = d.bitmap().pixels;
  auto saved = d.save_area(5, 20, 70, 45);
  ASSERT_NE(saved, nullptr);

  d.bar(5, 20, 70, 45, 1);
  d.set_colour(14);
  d.out_text_xy(8, 28, "Printing");
  ASSERT_EQ(d.picture().texts.size(), 1u);  // the bar covered "Volts"
  EXPECT_EQ(d.picture().texts[0].text, "Printing");

  d.restore_area(*saved);
  EXPECT_EQ(d.bitmap().pixels, before);
  Picture p = d.picture();
  ASSERT_EQ(p.texts.size(), 1u);
  EXPECT_EQ(p.texts[0].text, "Volts");
  d.restore_area(*saved);  // again: the same
  EXPECT_EQ(d.bitmap().pixels, before);

  ImageDevice other(small(100, 60));
  other.restore_area(*saved);
  EXPECT_EQ(other.result(), GR_ERROR);
}

TEST(ImageDeviceTest, TextDrawnTwiceAPixelApartIsOneText) {
  ImageDevice d(small(100, 30));
  for (Point p : {Point{10, 10}, Point{9, 10}, Point{11, 10}, Point{10, 9}, Point{10, 11}})
    d.out_text_xy(p.x, p.y, "Bold");
  d.out_text_xy(10, 20, "Bold");
  EXPECT_EQ(d.picture().texts.size(), 2u);
}

TEST(ImageDeviceTest, PngFilesReadBackPixelForPixel) {
  auto dir = std::filesystem::temp_directory_path() / ("zel-png-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string path = (dir / "graph.png").string();

  ImageDevice d(video_mode_for("ega").shape);
  d.bar(0, 0, 9, 9, 4);
  d.set_colour(14);
  d.line(0, 349, 639, 349);
  d.out_text_xy(100, 100, "12.8V");
  ASSERT_TRUE(d.write_png(path)) << d.error_text(d.result());

  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(s), 640);
  EXPECT_EQ(cairo_image_surface_get_height(s), 350);
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  int differ = 0;
  for (int y = 0; y < 350; ++y)
    for (int x = 0; x < 640; ++x) {
      auto px = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
      Rgb got{static_cast<std::uint8_t>(px >> 16), static_cast<std::uint8_t>(px >> 8),
              static_cast<std::uint8_t>(px)};
      differ += !(got == d.rgb_at(x, y));
    }
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(d.rgb_at(5, 5), (Rgb{0xAA, 0, 0}));
  EXPECT_EQ(d.rgb_at(5, 349), (Rgb{0xFF, 0xFF, 0x55}));
  cairo_surface_destroy(s);

  EXPECT_FALSE(d.write_png((dir / "no/such/folder/graph.png").string()));
  int code = d.result();
  EXPECT_EQ(code, GR_IO_ERROR);
  EXPECT_NE(d.error_text(code).find("no/such/folder"), std::string::npos);
  std::filesystem::remove_all(dir);
}

TEST(ImageDeviceTest, APictureTooLargeForMemoryIsRefused) {
  ImageDevice d(small(100000, 100000));
  EXPECT_EQ(d.result(), GR_NO_MEMORY);
  d.line(0, 0, 10, 10);  // draws nothing, breaks nothing
  EXPECT_EQ(d.index_at(0, 0), -1);
}

}  // namespace
}  // namespace zel
