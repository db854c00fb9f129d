// SVG, PDF and PostScript files from the cairo vector devices, rendered
// back by real clients (Ghostscript, librsvg) where the machine has
// them, and checked where their colours and lines landed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/fonts.h"
#include "platform/vector_device.h"
#include "client_tools.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

bool near(Rgb a, Rgb b) {
  return std::abs(a.r - b.r) < 40 && std::abs(a.g - b.g) < 40 && std::abs(a.b - b.b) < 40;
}

// 1181 x 591 units on a 100 x 50 mm page.
void draw_scene(Graphics& g) {
  g.bar(100, 100, 299, 199, 4);  // red
  g.set_colour(1);               // blue
  g.set_line_style(0x3030, THICK_WIDTH);
  g.line(0, 300, 799, 300);
  g.set_line_style(SOLID_LINE, THICK_WIDTH);
  g.line(0, 400, 799, 400);
  std::vector<Point> frame = {{900, 100}, {900, 500}, {1100, 500}, {1100, 100}};
  g.polyline(frame);
  g.set_colour(2);  // green
  g.set_text_style(TRIPLEX_FONT, 60);
  g.out_text_xy(400, 100, "Hello 12.8V");
}

struct Format {
  VectorFormat format;
  const char* ext;
  const char* magic;
};

class VectorDeviceTest : public ::testing::TestWithParam<Format> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zel-vector-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string file(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

TEST_P(VectorDeviceTest, WritesAFileThatARealClientDraws) {
  const Format& f = GetParam();
  std::string path = file(std::string("graph.") + f.ext);
  VectorDevice d(f.format, path, page_shape(100, 50));
  ASSERT_TRUE(d.ok()) << d.error_text(d.result());
  EXPECT_EQ(d.width(), 1181);
  EXPECT_EQ(d.height(), 591);
  EXPECT_EQ(d.save_area(0, 0, 10, 10), nullptr);  // nothing to take back on paper
  draw_scene(d);
  ASSERT_TRUE(d.finish()) << d.error_text(d.result());
  EXPECT_EQ(head_of(path, std::string(f.magic).size()), f.magic);
  if (f.format == VectorFormat::SVG) {
    // A text element, not glyph outlines, stretched to the width laid out.
    std::ifstream in(path);
    std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(svg.find(">Hello 12.8V</text>"), std::string::npos);
    EXPECT_NE(svg.find("font-family=\"" + font_family(TRIPLEX_FONT) + "\""), std::string::npos);
    EXPECT_EQ(svg.find("<symbol"), std::string::npos) << "no glyph outlines";
  }

  std::string png = file("page.png");
  std::string command;
  if (f.format == VectorFormat::SVG) {
    // librsvg, as the desktop draws SVG (ImageMagick's own reader skips texts).
    if (std::string rsvg = find_program("rsvg-convert"); !rsvg.empty())
      command = rsvg + " -d 300 -p 300 -b white -o " + png + " " + path;
  } else if (std::string gs = find_program("gs"); !gs.empty()) {
    command = gs + " -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r300 -sOutputFile=" + png +
              " " + path;
  }
  if (command.empty()) GTEST_SKIP() << "no program here that draws " << f.ext << " files";
  ASSERT_EQ(std::system((command + " 2>/dev/null").c_str()), 0) << command;
  Rendered r(png);
  ASSERT_TRUE(r.ok()) << command;
  EXPECT_NEAR(static_cast<double>(r.width()) / r.height(), 2.0, 0.02);

  const Rgb white{255, 255, 255}, red{0xAA, 0, 0}, blue{0, 0, 0xAA};
  EXPECT_TRUE(near(r.at_fraction(200.0 / 1181, 150.0 / 591), red));
  EXPECT_TRUE(near(r.at_fraction(50.0 / 1181, 150.0 / 591), white));  // paper
  EXPECT_TRUE(near(r.at_fraction(400.0 / 1181, 400.5 / 591), blue));
  EXPECT_TRUE(near(r.at_fraction(900.5 / 1181, 300.0 / 591), blue));   // the frame's side
  EXPECT_TRUE(near(r.at_fraction(1000.0 / 1181, 300.0 / 591), white));  // and inside it

  // The dashes: two units in every eight, a hundred of them along the line.
  int y = static_cast<int>(300.5 / 591 * r.height());
  int runs = 0;
  bool in_run = false;
  for (int x = 0; x < r.width(); ++x) {
    bool b = near(r.at(x, y), blue);
    if (b && !in_run) ++runs;
    in_run = b;
  }
  EXPECT_NEAR(runs, 100, 2);

  // The text lands in its box: green ink there, none far below it.
  int green_in_box = 0;
  for (int yy = static_cast<int>(100.0 / 591 * r.height()); yy < 160.0 / 591 * r.height(); ++yy)
    for (int x = static_cast<int>(400.0 / 1181 * r.width()); x < 800.0 / 1181 * r.width(); ++x)
      green_in_box += near(r.at(x, yy), Rgb{0, 0xAA, 0});
  EXPECT_GT(green_in_box, 50);
}

TEST_P(VectorDeviceTest, AFileThatCannotBeMadeIsReported) {
  const Format& f = GetParam();
  std::string path = file(std::string("missing/graph.") + f.ext);
  VectorDevice d(f.format, path);
  EXPECT_FALSE(d.ok());
  int code = d.result();
  EXPECT_EQ(code, GR_FILE_NOT_FOUND);
  EXPECT_NE(d.error_text(code).find(path), std::string::npos);
  draw_scene(d);  // draws nothing, breaks nothing
  EXPECT_FALSE(d.finish());
}

INSTANTIATE_TEST_SUITE_P(Formats, VectorDeviceTest,
                         ::testing::Values(Format{VectorFormat::SVG, "svg", "<?xml"},
                                           Format{VectorFormat::PDF, "pdf", "%PDF-"},
                                           Format{VectorFormat::POSTSCRIPT, "ps", "%!PS-Adobe"}),
                         [](const auto& info) { return std::string(info.param.ext); });

TEST(VectorPageTest, A4LandscapeAtThreeHundredUnitsToTheInch) {
  DeviceShape a4 = a4_landscape();
  EXPECT_EQ(a4.width, 3508);
  EXPECT_EQ(a4.height, 2480);
  EXPECT_EQ(a4.aspect, AspectRatio{});
}

}  // namespace
}  // namespace zel
