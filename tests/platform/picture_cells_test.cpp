// The character-cell view of a picture: Braille dots for what is drawn,
// texts as text at their place, colours kept; and showing it in place of
// the text screen on the in-memory renderer, which then comes back.
#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/image_device.h"
#include "platform/picture_cells.h"
#include "platform/picture_display.h"
#include "support/test_platform.h"

namespace zel {
namespace {

// 16 x 8 pixels on 8 x 2 cells: one pixel per dot.
ImageDevice tiny() { return ImageDevice(DeviceShape{16, 8, pc_palette(), {}}); }

TEST(PictureCellsTest, EveryDrawnPixelIsABrailleDot) {
  ImageDevice d = tiny();
  d.set_colour(12);
  d.line(0, 0, 15, 0);  // the top row of dots in every top cell
  d.line(0, 0, 0, 7);   // the left column of the first cells
  d.line(15, 7, 8, 7);  // the bottom row of the right half
  d.line(5, 2, 6, 3);   // a short diagonal in the third top cell
  CellPicture v = cell_view(d.picture(), 8, 2);
  EXPECT_EQ(v.text(),
            "⡏⠉⠩⡉⠉⠉⠉⠉\n"
            "⡇   ⣀⣀⣀⣀\n");
  EXPECT_EQ(v.at(1, 1).ch, BRAILLE_BLANK + 0x4F);  // dots 1, 2, 3, 7 and 4
  EXPECT_EQ(v.at(1, 1).attr, 0x0C);                // light red on black
  EXPECT_EQ(v.at(2, 2).ch, U' ');
  EXPECT_EQ(v.at(2, 2).attr, 0x0C & 0xF0);         // black background
  EXPECT_EQ(v.at(9, 1).ch, U' ');                  // outside: blank
}

TEST(PictureCellsTest, FillsBecomeTheCellBackgroundAndTextsStayText) {
  ImageDevice d(DeviceShape{640, 480, pc_palette(), {}});
  d.bar(400, 240, 559, 299, 1);  // cells 41..56 x 13..15 on 80 x 25 are blue
  d.set_colour(14);
  d.out_text_xy(410, 260, "Press 'P' to print");
  d.set_colour(15);
  d.set_text_justify(HJustify::RIGHT, VJustify::CENTRE);
  d.out_text_xy(40, 100, "1.2V");
  CellPicture v = cell_view(d.picture(), 80, 25);
  // "1.2V" (pixels 9..40, rows 96..103) ends where its box ends: column 6
  // (pixels 40..47) of row 6.
  EXPECT_EQ(v.row_text(6).substr(0, 8), "  1.2V  ");
  EXPECT_EQ(v.at(3, 6).attr, 0x0F);
  std::string row = v.row_text(14);
  EXPECT_NE(row.find("Press 'P' to print"), std::string::npos) << row;
  std::size_t col = row.find("Press") + 1;
  EXPECT_EQ(v.at(static_cast<int>(col), 14).attr, 0x1E);  // yellow on blue
  EXPECT_EQ(v.at(52, 15).ch, U' ');                       // inside the bar
  EXPECT_EQ(v.at(52, 15).attr >> 4, 1);
  // The text's own pixels make no dots around it.
  for (int c = 1; c <= 80; ++c) {
    char32_t ch = v.at(c, 6).ch;
    EXPECT_FALSE(ch > BRAILLE_BLANK && ch <= BRAILLE_BLANK + 0xFF) << c;
  }
}

TEST(PictureCellsTest, TextsThatWouldShareARowMoveToTheNextFreeOne) {
  ImageDevice d(DeviceShape{640, 480, pc_palette(), {}});
  d.set_text_justify(HJustify::LEFT, VJustify::BOTTOM);
  // Note lines ten pixels apart: closer than a cell row of 19 pixels.
  d.out_text_xy(56, 455, "first note");
  d.out_text_xy(56, 465, "second note");
  d.out_text_xy(56, 475, "third note");
  CellPicture v = cell_view(d.picture(), 80, 25);
  std::vector<std::string> rows;
  for (int r = 1; r <= 25; ++r)
    if (v.row_text(r).find("note") != std::string::npos) rows.push_back(v.row_text(r).substr(7, 11));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], "first note ");
  EXPECT_EQ(rows[1], "second note");
  EXPECT_EQ(rows[2], "third note ");
}

TEST(PictureCellsTest, ALargerGridShowsMoreDetail) {
  ImageDevice d(DeviceShape{640, 480, pc_palette(), {}});
  d.set_colour(2);
  d.line(0, 240, 639, 240);
  d.out_text_xy(0, 0, "CHAN");
  for (auto [cols, rows] : {std::pair{80, 25}, {200, 60}}) {
    CellPicture v = cell_view(d.picture(), cols, rows);
    EXPECT_EQ(v.cols, cols);
    EXPECT_EQ(v.rows, rows);
    int line_row = 240 * rows / 480 + 1;
    for (int c = 1; c <= cols; ++c) ASSERT_NE(v.at(c, line_row).ch, U' ') << cols << " " << c;
    EXPECT_EQ(v.row_text(1).substr(0, 4), "CHAN");
  }
}

TEST(PictureCellsTest, PrinterPalettesGoToTheNearestPcColour) {
  EXPECT_EQ(nearest_pc_colour({255, 255, 255}), 15);
  EXPECT_EQ(nearest_pc_colour({255, 60, 60}), 12);
  EXPECT_EQ(nearest_pc_colour({170, 0, 0}), 4);
  EXPECT_EQ(nearest_pc_colour({255, 255, 255}, true), 7);  // backgrounds 0..7
  ImageDevice d(DeviceShape{16, 8, {{255, 255, 255}, {0, 0, 0}}, {}});  // paper and ink
  d.bar(0, 0, 15, 7, 0);
  d.set_colour(1);
  d.line(0, 0, 15, 0);
  CellPicture v = cell_view(d.picture(), 8, 2);
  EXPECT_EQ(v.at(1, 1).attr, 0x70);  // black dots on the lightest background
}

class PictureOnScreenTest : public test::PlatformTest {};

TEST_F(PictureOnScreenTest, TakesTheTextScreensPlaceAndGivesItBack) {
  con() << "Main menu\n" << set_colour(14) << "g ... Graph" << std::flush;
  const std::string text_before = screen_text();
  Screen screen_before = platform().screen;
  auto* renderer = dynamic_cast<NullRenderer*>(platform().renderer.get());
  ASSERT_NE(renderer, nullptr);
  renderer->set_size(100, 30);  // a terminal larger than the screen

  ImageDevice graph(video_mode_for("").shape);
  graph.set_colour(15);
  graph.set_text_justify(HJustify::CENTRE, VJustify::TOP);
  graph.out_text_xy(320, 0, "Discharge");
  {
    PictureOnScreen shown(graph);
    EXPECT_TRUE(picture_shown());
    EXPECT_EQ(renderer->cells().cols, 100);
    EXPECT_EQ(renderer->cells().rows, 30);
    EXPECT_NE(renderer->cells().row_text(1).find("Discharge"), std::string::npos);

    // Keys still come while the picture is shown.
    type("x");
    EXPECT_EQ(get_key(), key_for_char('x'));

    // More drawing shows once refreshed.
    graph.set_text_justify(HJustify::LEFT, VJustify::TOP);
    graph.out_text_xy(0, 470, "Printing");
    EXPECT_EQ(renderer->cells().text().find("Printing"), std::string::npos);
    shown.refresh();
    EXPECT_NE(renderer->cells().text().find("Printing"), std::string::npos);
    EXPECT_EQ(renderer->pictures_shown(), 2);
  }
  EXPECT_FALSE(picture_shown());
  EXPECT_EQ(screen_text(), text_before);
  for (int r = 1; r <= SCREEN_ROWS; ++r)
    for (int c = 1; c <= SCREEN_COLS; ++c)
      ASSERT_EQ(platform().screen.at(c, r), screen_before.at(c, r)) << c << "," << r;
  end_picture();  // once more: nothing happens
  EXPECT_FALSE(picture_shown());
}

}  // namespace
}  // namespace zel
