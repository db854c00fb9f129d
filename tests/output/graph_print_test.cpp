// The discharge graph printed on one device of every family, through the
// graph's printer view, and read back by the real client where there is one
// (ImageMagick, Ghostscript, hp2xx) or by the tests' decoders of the PCL and
// Epson command sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "analysis/graph_drawing.h"
#include "analysis/graph_fixture.h"
#include "analysis/graph_printing.h"
#include "analysis/graph_view.h"
#include "output/client_tools.h"
#include "output/dot_matrix_decoder.h"
#include "output/pcl_decoder.h"
#include "output/printer_device.h"
#include "output/printer_output.h"
#include "platform/image_device.h"
#include "settings/settings.h"
#include "support/test_platform.h"
#include "ui/console_helpers.h"

namespace zel {
namespace {

using test::put_curve;
using test::ramp;

class GraphPrintTest : public test::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    dir_ = temp_dir() + "/";
    settings = &settings_;
  }
  void TearDown() override {
    settings = nullptr;
    PlatformTest::TearDown();
  }

  void choose(const char* driver, int mode, std::array<std::int16_t, 5> colours) {
    clear_printer_options(settings_);
    settings_.printer = driver;
    settings_.printer_mode = static_cast<std::int16_t>(mode);
    settings_.colours = colours;
    settings_.printerfn_set = 1;
    settings_.printerfn = "VEREVI.PRN";
  }
  void choose_pcx(unsigned w, unsigned h, int colours, std::array<std::int16_t, 5> scheme) {
    clear_printer_options(settings_);
    settings_.printer = "BITMAP";
    settings_.pcx_set = 1;
    settings_.pcx = "ZEL.PCX";
    settings_.pcx_width = static_cast<std::uint16_t>(w);
    settings_.pcx_height = static_cast<std::uint16_t>(h);
    settings_.pcx_colours = static_cast<std::int16_t>(colours);
    settings_.colours = scheme;
  }

  // Prepares, draws the two channels' graph on the printer view and closes
  // it; the page as the raster device drew it (empty for vector devices).
  IndexedBitmap print_graph() {
    clear_screen(ClearMode::Wipe);
    EXPECT_EQ(prepare_graph_printer(), 0) << screen_text();
    test::GraphRecord g;
    put_curve(*g.r, 0, ramp(0, 5400, 1.42, 1.0, 120));
    put_curve(*g.r, 1, ramp(0, 4800, 1.38, 1.05, 120));
    g.r->title = "June packs";
    std::unique_ptr<GraphView> view = create_view(PRINTER_VIEW, false);
    EXPECT_TRUE(view);
    if (!view) return {};
    EXPECT_TRUE(view->graphics_ready);
    EXPECT_EQ(draw_graph(*view, *g.r), GRAPH_DRAWN) << g.err.str();
    IndexedBitmap page;
    if (auto* raster = dynamic_cast<ImageDevice*>(&view->device())) page = raster->bitmap();
    close_view(view);
    const std::string file = settings_.printer == "BITMAP" ? settings_.pcx : settings_.printerfn;
    EXPECT_TRUE(screen_text().starts_with("Plot statistics: ")) << screen_text();
    EXPECT_NE(screen_text().find("Output written to " + file + "\n"), std::string::npos) << screen_text();
    return page;
  }
  std::string output() const { return test::read_file(dir_ + settings_.printerfn); }

  std::string dir_;
  Settings settings_;
};

// What the decoded paper must show at a dot: the page turned as the mode
// turns it, its colours as the printer puts them down.
int expected_dot(const IndexedBitmap& page, const DeviceMode& m, int r, int c, bool bits) {
  const int v = fit_colour(m.rotated ? page.at(page.width - 1 - r, c) : page.at(c, r), m.colours);
  if (bits) return m.colours > 2 ? v : (v != m.paper ? 1 : 0);
  return v == m.paper ? 0 : (m.colours > 2 ? v : 1);
}

std::map<int, long> colour_counts(const IndexedBitmap& page) {
  std::map<int, long> n;
  for (std::uint8_t v : page.pixels) ++n[v];
  return n;
}

TEST_F(GraphPrintTest, DotMatrixPrintersReadBackAsTheGraph) {
  struct Case {
    const char* driver;
    int mode;
    std::array<std::int16_t, 5> colours;
  } cases[] = {
      {"EP9PIN", 16, {0, 1, 1, 1, 1}},
      {"EP24CLR", 16, {0, 1, 2, 7, 2}},  // red and blue curves, black text
      {"X24", 16, {0, 1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.driver);
    choose(c.driver, c.mode, c.colours);
    const DeviceMode m = *find_device_mode(c.driver, c.mode);
    const IndexedBitmap page = print_graph();
    ASSERT_EQ(page.width, m.width);
    ASSERT_EQ(page.height, m.height);
    const auto counts = colour_counts(page);
    EXPECT_GT(counts.at(ink_colour(m)), 1000);
    if (m.colours > 2) {
      EXPECT_GT(counts.at(1), 200);  // each curve in its colour
      EXPECT_GT(counts.at(2), 200);
    }
    const int rows = m.rotated ? page.width : page.height;
    const int cols = m.rotated ? page.height : page.width;
    const auto paper = test::decode_dot_matrix(output(), dot_matrix_head(m), m.colours > 2, rows, cols);
    ASSERT_EQ(paper.error, "");
    EXPECT_TRUE(paper.form_feed);
    long wrong = 0;
    for (int r = 0; r < rows; ++r)
      for (int col = 0; col < cols; ++col) wrong += paper.at(r, col) != expected_dot(page, m, r, col, false);
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(GraphPrintTest, HpPrintersReadBackAsTheGraph) {
  struct Case {
    const char* driver;
    int mode;
    std::array<std::int16_t, 5> colours;
  } cases[] = {
      {"HPLJ2", 16, {0, 1, 1, 1, 1}},
      {"DJ500C", 16, {0, 6, 3, 7, 3}},  // red and blue, black text
      {"HPPJ", 17, {15, 1, 4, 0, 4}},   // the PaintJet's white paper is 15 in its scheme
      {"HPTJ", 16, {0, 1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.driver);
    choose(c.driver, c.mode, c.colours);
    const DeviceMode m = *find_device_mode(c.driver, c.mode);
    const IndexedBitmap page = print_graph();
    ASSERT_EQ(page.width, m.width);
    const auto counts = colour_counts(page);
    EXPECT_GT(counts.at(m.paper), page.pixels.size() / 2);
    EXPECT_GT(counts.at(ink_colour(m)), 1000);
    if (m.colours > 2) {
      EXPECT_GT(counts.at(c.colours[1]), 200);
      EXPECT_GT(counts.at(c.colours[2]), 200);
    }
    ASSERT_TRUE(m.rotated);
    const auto raster = test::decode_pcl(output(), page.height);
    ASSERT_EQ(raster.error, "");
    ASSERT_EQ(static_cast<int>(raster.rows.size()), page.width);
    long wrong = 0;
    for (int r = 0; r < page.width; ++r)
      for (int col = 0; col < page.height; ++col)
        wrong += raster.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(col)] !=
                 expected_dot(page, m, r, col, true);
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(GraphPrintTest, PcxPicturesOpenInImageMagickAtTheirSizeAndColours) {
  auto identify = test::imagemagick("identify");
  auto convert = test::imagemagick("convert");
  if (identify.empty() || convert.empty()) GTEST_SKIP() << "ImageMagick is not installed";
  struct Case {
    unsigned width, height;
    int colours;
    std::array<std::int16_t, 5> scheme;
    std::set<std::array<int, 3>> rgb;  // every colour in the picture
  } cases[] = {
      {640, 480, 16, {15, 1, 3, 0, 1}, {{255, 255, 255}, {0, 0, 0}, {0, 0, 170}, {170, 0, 0}}},
      {320, 200, 2, {1, 0, 0, 0, 0}, {{255, 255, 255}, {0, 0, 0}}},  // black on white
      {800, 600, 256, {15, 12, 9, 0, 1}, {{255, 255, 255}, {0, 0, 0}, {255, 85, 85}, {0, 170, 0}}},
      {640, 480, 8, {15, 1, 3, 0, 1}, {{255, 255, 255}, {0, 0, 0}, {0, 0, 170}, {170, 0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " x " +
                 std::to_string(c.colours));
    choose_pcx(c.width, c.height, c.colours, c.scheme);
    print_graph();
    const std::string pcx = dir_ + "ZEL.PCX";
    auto id = identify;
    id.insert(id.end(), {"-format", "%m %w %h", pcx});
    const auto r = test::run_program(id);
    EXPECT_EQ(r.output, "PCX " + std::to_string(c.width) + " " + std::to_string(c.height));
    auto cv = convert;
    cv.insert(cv.end(), {pcx, "-depth", "8", "rgb:" + dir_ + "pixels.rgb"});
    ASSERT_EQ(test::run_program(cv).exit_status, 0);
    const std::string rgb = test::read_file(dir_ + "pixels.rgb");
    ASSERT_EQ(rgb.size(), std::size_t{c.width} * c.height * 3);
    std::set<std::array<int, 3>> seen;
    for (std::size_t i = 0; i < rgb.size(); i += 3)
      seen.insert({static_cast<unsigned char>(rgb[i]), static_cast<unsigned char>(rgb[i + 1]),
                   static_cast<unsigned char>(rgb[i + 2])});
    EXPECT_EQ(seen, c.rgb);
  }
}

TEST_F(GraphPrintTest, PostScriptRendersInGhostscriptAsOnePageOfItsPaper) {
  if (test::program_path("gs").empty()) GTEST_SKIP() << "Ghostscript is not installed";
  for (int mode : {16, 19}) {
    SCOPED_TRACE(mode);
    choose("PSBGI", mode, mode == 19 ? std::array<std::int16_t, 5>{0, 12, 15, 15, 12}
                                     : std::array<std::int16_t, 5>{0, 1, 1, 1, 1});
    print_graph();
    const std::string ps = output();
    EXPECT_TRUE(ps.starts_with("%!PS-Adobe-3.0")) << ps.substr(0, 40);
    EXPECT_NE(ps.find("(June packs)"), std::string::npos);
    std::filesystem::remove(dir_ + "page1.png");
    auto r = test::run_program({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pnggray",
                                "-r10", "-sOutputFile=" + dir_ + "page%d.png", dir_ + "VEREVI.PRN"});
    EXPECT_EQ(r.exit_status, 0) << r.output;
    EXPECT_EQ(r.output, "");
    EXPECT_TRUE(std::filesystem::exists(dir_ + "page1.png"));
    EXPECT_FALSE(std::filesystem::exists(dir_ + "page2.png"));
    auto identify = test::imagemagick("identify");
    if (identify.empty()) continue;
    identify.insert(identify.end(), {"-format", "%w %h", dir_ + "page1.png"});
    EXPECT_EQ(test::run_program(identify).output, mode == 19 ? "83 117" : "85 110");
  }
}

TEST_F(GraphPrintTest, PlotsRenderInHp2xxWithTheirPens) {
  if (test::program_path("hp2xx").empty()) GTEST_SKIP() << "hp2xx is not installed";
  for (const auto& [driver, mode] : {std::pair<const char*, int>{"HP7475", 16}, {"HP7585", 23}}) {
    SCOPED_TRACE(driver);
    choose(driver, mode, {0, 2, 3, 1, 1});
    print_graph();
    const std::string hpgl = output();
    EXPECT_TRUE(hpgl.starts_with("IN;IP")) << hpgl.substr(0, 40);
    for (const char* pen : {"SP1;", "SP2;", "SP3;"}) EXPECT_NE(hpgl.find(pen), std::string::npos) << pen;
    EXPECT_NE(hpgl.find("LBJune packs\x03"), std::string::npos);
    auto r = test::run_program({"hp2xx", "-q", "-m", "pbm", "-f", dir_ + "plot.pbm", dir_ + "VEREVI.PRN"});
    EXPECT_EQ(r.exit_status, 0) << r.output;
    EXPECT_TRUE(test::read_file(dir_ + "plot.pbm").starts_with("P4"));
  }
}

// Colours from a hand-edited ZEL.INI that the device has not, and pages of
// one pixel: printed all the same.
TEST_F(GraphPrintTest, OddChoicesStillPrint) {
  choose("EP9CLR", 16, {0, 9, -3, 99, 2});
  IndexedBitmap page = print_graph();
  for (std::uint8_t v : page.pixels) ASSERT_LT(v, 8);
  const DeviceMode m = *find_device_mode("EP9CLR", 16);
  const auto paper = test::decode_dot_matrix(output(), dot_matrix_head(m), true, page.width, page.height);
  EXPECT_EQ(paper.error, "");

  choose("HP7475", 17, {0, 27, 27, 27, 1});  // Esc at the pen questions stores 27
  print_graph();
  for (std::size_t at = output().find("SP"); at != std::string::npos; at = output().find("SP", at + 1)) {
    const int pen = std::atoi(output().c_str() + at + 2);
    EXPECT_TRUE(pen >= 0 && pen <= 6) << pen;
  }

  for (int colours : {2, 16, 256}) {
    choose_pcx(1, 1, colours, {15, 1, 3, 0, 1});
    page = print_graph();
    EXPECT_EQ(page.width, 1);
    auto identify = test::imagemagick("identify");
    if (identify.empty()) continue;
    identify.insert(identify.end(), {"-format", "%w %h", dir_ + "ZEL.PCX"});
    EXPECT_EQ(test::run_program(identify).output, "1 1");
  }
}

// The printer view takes its metrics from the page it prints on.
TEST_F(GraphPrintTest, ThePrinterViewFitsItsPage) {
  struct Case {
    const char* driver;
    int mode;
    int title_mode, label_mode, label_font, thickness;
  } cases[] = {
      {"HPLJ2", 19, TEXT_BOLD, TEXT_SHADOWED, SANS_SERIF_FONT, THICK_WIDTH},     // 3000 x 2400
      {"HPLJ2", 18, TEXT_SHADOWED, TEXT_PLAIN, SMALL_FONT, THICK_WIDTH},         // 1500 x 1200
      {"HPLJ2", 17, TEXT_PLAIN, TEXT_PLAIN, SMALL_FONT, NORM_WIDTH},             // 1000 x 800
      {"PSBGI", 16, TEXT_BOLD, TEXT_SHADOWED, SANS_SERIF_FONT, THICK_WIDTH},     // decipoints
      {"EP9PIN", 4, TEXT_SHADOWED, TEXT_PLAIN, SMALL_FONT, THICK_WIDTH},         // 1632 x 1440
      {"EP9PIN", 16, TEXT_PLAIN, TEXT_PLAIN, SMALL_FONT, NORM_WIDTH},            // 720 x 480
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.driver) + " " + std::to_string(c.mode));
    choose(c.driver, c.mode, {0, 1, 1, 1, 1});
    ASSERT_EQ(prepare_graph_printer(), 0);
    const DeviceMode m = *find_device_mode(c.driver, c.mode);
    std::unique_ptr<GraphView> v = create_view(PRINTER_VIEW, true);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->kind, PRINTER_VIEW);
    EXPECT_TRUE(v->same_scale);
    EXPECT_EQ(v->device().max_x(), m.max_x());
    EXPECT_EQ(v->label_size, std::max(m.max_y() / 50, MIN_PRINTER_LABEL));
    EXPECT_EQ(v->title_height, static_cast<int>(v->label_size * 1.75));
    EXPECT_EQ(v->note_indent, m.max_x() / 100);
    EXPECT_EQ(v->label_gap, m.max_x() / 200);
    EXPECT_EQ(v->time_label_gap, m.max_y() / 200);
    EXPECT_EQ(v->title_mode, c.title_mode);
    EXPECT_EQ(v->label_mode, c.label_mode);
    EXPECT_EQ(v->label_font, c.label_font);
    EXPECT_EQ(v->line_thickness, c.thickness);
    EXPECT_FALSE(v->colour);
    v.reset();  // never printed: nothing written
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ + "VEREVI.PRN"));
  // A picture is filled with its background colour; colour where it has them.
  choose_pcx(320, 200, 16, {14, 1, 3, 0, 1});
  ASSERT_EQ(prepare_graph_printer(), 0);
  std::unique_ptr<GraphView> v = create_view(PRINTER_VIEW, false);
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->colour);
  EXPECT_EQ(v->curve_colour, (std::array<int, 2>{1, 3}));
  EXPECT_EQ(v->text_colour, 0);
  EXPECT_EQ(dynamic_cast<ImageDevice&>(v->device()).index_at(160, 100), 14);
}

}  // namespace
}  // namespace zel
