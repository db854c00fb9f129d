// The drawing interface's own rules, seen through the recording device:
// state carried into every primitive, text boxes by justification, fixed
// metrics, colours, errors, and the video modes.
#include <gtest/gtest.h>

#include "platform/recording_device.h"

namespace zel {
namespace {

using Kind = DrawCall::Kind;

TEST(RecordingDeviceTest, RecordsEveryPrimitiveWithTheStateItWasDrawnIn) {
  RecordingDevice d;
  d.set_colour(4);
  d.set_line_style(0x3030, THICK_WIDTH);
  d.line(1, 2, 3, 4);
  d.move_to(10, 10);
  d.line_to(20, 10);
  d.line_to(20, 30);
  d.set_line_style(SOLID_LINE, NORM_WIDTH);
  std::vector<Point> axis = {{5, 5}, {5, 50}, {60, 50}, {60, 5}};
  d.polyline(axis);
  d.set_colour(2);
  d.circle(30, 30, 3);
  d.rectangle(40, 40, 30, 30);  // corners in any order
  d.bar(0, 0, 9, 9, 1);
  d.set_text_justify(HJustify::CENTRE, VJustify::TOP);
  d.out_text_xy(320, 0, "Title");
  EXPECT_EQ(d.describe(),
            "line 1,2 3,4 colour 4 pattern 3030 width 3\n"
            "line 10,10 20,10 colour 4 pattern 3030 width 3\n"
            "line 20,10 20,30 colour 4 pattern 3030 width 3\n"
            "polyline 5,5 5,50 60,50 60,5 colour 4 pattern FFFF width 1\n"
            "circle 30,30 radius 3 colour 2 width 1\n"
            "rectangle 30,30 40,40 colour 2 pattern FFFF width 1\n"
            "bar 0,0 9,9 colour 1\n"
            "text 'Title' at 320,0 font 0 size 1 centre top box 300,0 40x8 colour 2\n");
  EXPECT_EQ(d.position(), (Point{20, 30}));  // line() and polyline() leave it
}

TEST(RecordingDeviceTest, JustificationPlacesTheTextBoxAroundThePoint) {
  struct Case {
    HJustify h;
    VJustify v;
    TextBox box;
  } cases[] = {
      {HJustify::LEFT, VJustify::TOP, {100, 50, 40, 8}},
      {HJustify::CENTRE, VJustify::TOP, {80, 50, 40, 8}},
      {HJustify::RIGHT, VJustify::TOP, {61, 50, 40, 8}},  // last column at x
      {HJustify::LEFT, VJustify::CENTRE, {100, 46, 40, 8}},
      {HJustify::LEFT, VJustify::BOTTOM, {100, 43, 40, 8}},  // last row at y
      {HJustify::RIGHT, VJustify::BOTTOM, {61, 43, 40, 8}},
  };
  for (const auto& c : cases) {
    RecordingDevice d;
    d.set_text_justify(c.h, c.v);
    d.out_text_xy(100, 50, "12.8V");
    ASSERT_EQ(d.calls().size(), 1u);
    EXPECT_EQ(d.calls()[0].box, c.box) << static_cast<int>(c.h) << " " << static_cast<int>(c.v);
    EXPECT_EQ(d.text_box(100, 50, "12.8V"), c.box);
  }
}

TEST(RecordingDeviceTest, TextMetricsAreFixed) {
  RecordingDevice d;  // square pixels
  EXPECT_EQ(d.text_width("60min"), 40);
  EXPECT_EQ(d.text_height("60min"), 8);
  ASSERT_TRUE(d.set_text_style(BITMAP_FONT, 3));
  EXPECT_EQ(d.text_width("60min"), 120);
  EXPECT_EQ(d.text_height("H"), 24);
  ASSERT_TRUE(d.set_text_style(TRIPLEX_FONT, 20));
  EXPECT_EQ(d.text_width("ABCDE"), 60);  // 5 x 20 x 3/5
  EXPECT_EQ(d.text_height("ABCDE"), 20);

  // Narrow pixels: characters take more of them to keep their shape.
  RecordingDevice ega(DeviceShape{640, 350, pc_palette(), {7292, 10000}});
  ASSERT_TRUE(ega.set_text_style(SANS_SERIF_FONT, 10));
  EXPECT_NEAR(ega.text_style().x_scale, 10000.0 / 7292, 1e-9);
  EXPECT_EQ(ega.text_width("ABCDE"), 41);  // 30 / 0.7292, rounded
  EXPECT_EQ(ega.text_height("ABCDE"), 10);
}

TEST(RecordingDeviceTest, FitTextWidthNarrowsOnlyWhatIsTooWide) {
  RecordingDevice d;
  ASSERT_TRUE(d.set_text_style(TRIPLEX_FONT, 24));
  const std::string title(60, 'W');  // 60 x 14.4 = 864 pixels
  d.fit_text_width(title, 620);
  EXPECT_LE(d.text_width(title), 620);
  EXPECT_GE(d.text_width(title), 600);
  EXPECT_EQ(d.text_height(title), 24);  // only the width changes

  d.fit_text_width("short", 620);  // fits: no wider again, no narrower
  EXPECT_LE(d.text_width(title), 620);
  ASSERT_TRUE(d.set_text_style(TRIPLEX_FONT, 24));  // a new style forgets it
  EXPECT_EQ(d.text_width("short"), 72);

  ASSERT_TRUE(d.set_text_style(BITMAP_FONT, 1));
  d.fit_text_width(title, 100);  // the bitmap font has no narrower form
  EXPECT_EQ(d.text_width(title), 480);
}

TEST(RecordingDeviceTest, ColoursBeyondTheDeviceAreMaskedAsOnTheHardware) {
  struct Case {
    Palette palette;
    int asked, got;
  } cases[] = {
      {pc_palette(), 63, 15}, {pc_palette(), 12, 12}, {pc_palette(), 16, 0},
      {two_colour_palette(), 63, 1}, {two_colour_palette(), 2, 0}, {pc_palette(), -1, 15},
  };
  for (const auto& c : cases) {
    RecordingDevice d(DeviceShape{640, 480, c.palette, {}});
    d.set_colour(c.asked);
    EXPECT_EQ(d.colour(), c.got) << c.asked;
  }
  RecordingDevice d;
  EXPECT_EQ(d.colour(), 15);  // drawing starts in the highest colour
  EXPECT_EQ(d.max_colour(), 15);
  EXPECT_EQ(d.max_x(), 639);
  EXPECT_EQ(d.max_y(), 479);
}

TEST(RecordingDeviceTest, ErrorsKeepTheStateAndAreReportedOnce) {
  RecordingDevice d;
  d.remove_font(TRIPLEX_FONT);
  ASSERT_TRUE(d.set_text_style(SMALL_FONT, 12));
  EXPECT_FALSE(d.set_text_style(TRIPLEX_FONT, 24));
  EXPECT_EQ(d.text_style().font, SMALL_FONT);  // what the library kept
  EXPECT_EQ(d.text_style().size, 12);
  int code = d.result();
  EXPECT_EQ(code, GR_FONT_NOT_FOUND);
  EXPECT_EQ(d.error_text(code), "Font not found (font 1 removed)");
  EXPECT_EQ(d.result(), GR_OK);  // read once, then cleared
  EXPECT_EQ(d.error_text(GR_OK), "No error");

  EXPECT_FALSE(d.set_text_style(7, 1));
  EXPECT_EQ(d.result(), GR_INVALID_FONT_NUM);
  d.set_line_style(0x1010, 2);
  EXPECT_EQ(d.result(), GR_ERROR);
  EXPECT_EQ(d.line_pattern(), SOLID_LINE);
  EXPECT_EQ(d.line_thickness(), NORM_WIDTH);
}

TEST(RecordingDeviceTest, SavedAreasComeBackAndAreRecorded) {
  RecordingDevice d;
  auto area = d.save_area(100, 40, 20, 10);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->left, 20);
  EXPECT_EQ(area->bottom, 40);
  d.restore_area(*area);
  EXPECT_EQ(d.describe(), "save 20,10 100,40\nrestore 20,10 100,40\n");
}

TEST(VideoModeTest, TheSettingChoosesSizeColoursAndPixelShape) {
  struct Case {
    const char* setting;
    const char* name;
    int width, height, max_colour;
    AspectRatio aspect;
  } cases[] = {
      {"cga", "cga", 640, 200, 1, {4167, 10000}},
      {"CGA", "cga", 640, 200, 1, {4167, 10000}},
      {"ega", "ega", 640, 350, 15, {7292, 10000}},
      {"", "vga", 640, 480, 15, {10000, 10000}},
      {"vga", "vga", 640, 480, 15, {10000, 10000}},
      {"herc", "vga", 640, 480, 15, {10000, 10000}},
  };
  for (const auto& c : cases) {
    VideoMode m = video_mode_for(c.setting);
    EXPECT_EQ(m.name, c.name) << c.setting;
    RecordingDevice d(m.shape);
    EXPECT_EQ(d.width(), c.width) << c.setting;
    EXPECT_EQ(d.height(), c.height) << c.setting;
    EXPECT_EQ(d.max_colour(), c.max_colour) << c.setting;
    EXPECT_EQ(d.aspect_ratio(), c.aspect) << c.setting;
  }
}

}  // namespace
}  // namespace zel
