// Graph files drawn back by the programs that read them: a PNG decoder,
// librsvg for SVG, Ghostscript for PDF and PostScript; and the screen
// picture against a stored one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>

#include "analysis/graph_plot_command.h"
#include "platform/client_tools.h"
#include "reader_fixture.h"
#include "settings/settings.h"

namespace zel {
namespace {

using test::fixture_path;

// The PC's green and red, which the curves are drawn in.
bool greenish(Rgb c) { return c.g > 120 && c.r < 90 && c.b < 90; }
bool reddish(Rgb c) { return c.r > 120 && c.g < 90 && c.b < 90; }
bool dark(Rgb c) { return c.r < 60 && c.g < 60 && c.b < 60; }
bool light(Rgb c) { return c.r > 200 && c.g > 200 && c.b > 200; }

int count(const Rendered& r, const std::function<bool(Rgb)>& like) {
  int n = 0;
  for (int y = 0; y < r.height(); ++y)
    for (int x = 0; x < r.width(); ++x) n += like(r.at(x, y));
  return n;
}

class GraphFilesTest : public test::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    dir_ = temp_dir();
    settings = &settings_;
  }
  void TearDown() override {
    settings = nullptr;
    PlatformTest::TearDown();
  }
  // The fixture's graph in `name`; 0 when drawn.
  int plot(const std::string& name, int width = 0, int height = 0, const std::string& title = "",
           const std::string& results = fixture_path("TWO_CH.ZEL")) {
    PlotRequest q;
    q.out = dir_ + name;
    q.width = width;
    q.height = height;
    q.title = title;
    err_.str("");
    return plot_command(results, q, err_);
  }
  // The file drawn by its client into a PNG at `dpi`, or "" when this
  // machine has no such client.
  std::string drawn_back(const std::string& name, int dpi) {
    std::string path = dir_ + name, png = path + ".drawn.png", command;
    if (name.ends_with(".svg")) {
      if (std::string rsvg = find_program("rsvg-convert"); !rsvg.empty())
        command = rsvg + " -d " + std::to_string(dpi) + " -p " + std::to_string(dpi) +
                  " -b white -o '" + png + "' '" + path + "'";
    } else if (std::string gs = find_program("gs"); !gs.empty()) {
      command = gs + " -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r" + std::to_string(dpi) +
                " -sOutputFile='" + png + "' '" + path + "'";
    }
    if (command.empty()) return {};
    EXPECT_EQ(std::system((command + " 2>/dev/null").c_str()), 0) << command;
    return png;
  }

  Settings settings_;
  std::string dir_;
  std::ostringstream err_;
};

TEST_F(GraphFilesTest, APngOfTheScreenPicture) {
  ASSERT_EQ(plot("g.png"), 0) << err_.str();
  Rendered png(dir_ + "g.png");
  ASSERT_TRUE(png.ok());
  EXPECT_EQ(png.width(), 640);
  EXPECT_EQ(png.height(), 480);
  // Black screen, white texts and frame, a green and a red curve.
  EXPECT_GT(count(png, dark), 640 * 480 * 8 / 10);
  EXPECT_GT(count(png, light), 2000);
  EXPECT_GT(count(png, greenish), 500);
  EXPECT_GT(count(png, reddish), 500);
  EXPECT_TRUE(light(png.at(48, 200)));  // the left axis

  ASSERT_EQ(plot("big.png", 1280, 960), 0) << err_.str();
  Rendered big(dir_ + "big.png");
  ASSERT_TRUE(big.ok());
  EXPECT_EQ(big.width(), 1280);
  EXPECT_EQ(big.height(), 960);

  // The video mode of the settings: CGA is 640 x 200 in black and white.
  settings_.video_mode = "cga";
  ASSERT_EQ(plot("cga.png"), 0) << err_.str();
  Rendered cga(dir_ + "cga.png");
  ASSERT_TRUE(cga.ok());
  EXPECT_EQ(cga.height(), 200);
  EXPECT_EQ(count(cga, dark) + count(cga, light), 640 * 200);
  EXPECT_GT(count(cga, light), 2000);
}

TEST_F(GraphFilesTest, VectorPagesThatTheirClientsDraw) {
  struct Case {
    const char* name;
    const char* magic;
  } cases[] = {{"g.svg", "<?xml"}, {"g.pdf", "%PDF-"}, {"g.ps", "%!PS-Adobe"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(plot(c.name, 0, 0, "Two packs"), 0) << err_.str();
    EXPECT_EQ(head_of(dir_ + c.name, std::string(c.magic).size()), c.magic);
    std::string png = drawn_back(c.name, 60);
    if (png.empty()) {
      ADD_FAILURE() << "no program here that draws " << c.name << "; scripts/setup.sh installs them";
      continue;
    }
    Rendered page(png);
    ASSERT_TRUE(page.ok());
    // A4 landscape at 60 dots an inch.
    EXPECT_NEAR(page.width(), 702, 3);
    EXPECT_NEAR(page.height(), 496, 3);
    // White paper, black ink, the curves in green and red.
    EXPECT_GT(count(page, light), page.width() * page.height() * 7 / 10);
    EXPECT_GT(count(page, dark), 300);
    EXPECT_GT(count(page, greenish), 150);
    EXPECT_GT(count(page, reddish), 150);
  }
  // A page of its own size.
  ASSERT_EQ(plot("small.pdf", 1200, 900), 0) << err_.str();
  std::string png = drawn_back("small.pdf", 60);
  if (!png.empty()) {
    Rendered page(png);
    EXPECT_NEAR(page.width(), 240, 2);
    EXPECT_NEAR(page.height(), 180, 2);
  }
}

// The screen picture of one graph, against the one stored beside the
// fixtures. Fonts rasterise a little differently from one FreeType to the
// next, so a few pixels may differ. ZEL_UPDATE_GRAPH_REFERENCE=1 stores
// the picture drawn now instead.
TEST_F(GraphFilesTest, TheScreenPictureMatchesItsReference) {
  // From the test's folder, so that the file's name on the graph does not
  // depend on where the sources are.
  std::filesystem::copy_file(fixture_path("TWO_CH.ZEL"), dir_ + "TWO_CH.ZEL");
  ASSERT_EQ(plot("now.png", 0, 0, "Two NiMH packs, June", "TWO_CH.ZEL"), 0) << err_.str();
  const std::string reference = fixture_path("graph_screen.png");
  if (const char* update = std::getenv("ZEL_UPDATE_GRAPH_REFERENCE"); update && *update == '1')
    std::filesystem::copy_file(dir_ + "now.png", reference,
                               std::filesystem::copy_options::overwrite_existing);
  Rendered now(dir_ + "now.png"), stored(reference);
  ASSERT_TRUE(stored.ok()) << reference;
  ASSERT_EQ(now.width(), stored.width());
  ASSERT_EQ(now.height(), stored.height());
  int differ = 0;
  for (int y = 0; y < now.height(); ++y)
    for (int x = 0; x < now.width(); ++x) differ += !(now.at(x, y) == stored.at(x, y));
  EXPECT_LE(differ, now.width() * now.height() / 200) << differ << " pixels differ";
}

}  // namespace
}  // namespace zel
