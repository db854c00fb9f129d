/*
 * Checks PostScript output by running it through Ghostscript and by comparing the writer's text
 * directly. The PostScriptTest fixture draws a page into memory, saves it and hands it to gs,
 * which either renders it, to show page count and size, or measures where the ink lies. Those
 * tests are skipped without Ghostscript. The PostScriptWriterTest cases look at strings, dashes,
 * greys and stroking and need no outside program.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "output/client_tools.h"
#include "output/postscript_writer.h"
#include "output/vector_drawing.h"

namespace zel {
namespace {

class PostScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::program_path("gs").empty()) GTEST_SKIP() << "Ghostscript is not installed";
  }

  // Runs the drawing function on a new writer; the function itself has to begin and end the page.
  // The file name is fixed, so a second call in a test replaces the first page.
  std::string write(const DeviceMode& m, void (*draw)(VectorWriter&)) {
    MemorySink out;
    PostScriptWriter w(m, out);
    draw(w);
    EXPECT_EQ(w.status(), PrinterStatus::Normal);
    const std::string path = folder_ / "page.ps";
    test::write_file(path, std::string(out.text()));
    return path;
  }

  test::RunResult gs(const std::vector<std::string>& args, const std::string& path) {
    // -dBATCH and -dNOPAUSE make gs leave when done and not wait for a key after a page, which
    // would hang the test. Options go before the path because gs runs a file as soon as it meets
    // it.
    std::vector<std::string> argv{"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(path);
    return test::run_program(argv);
  }

  test::TempFolder folder_;
};

TEST_F(PostScriptTest, GhostscriptRendersOnePageOfThePaperForEveryMode) {
  for (const DeviceMode& m : device_modes()) {
    if (m.family != DeviceFamily::PostScript) continue;
    const std::string ps = write(m, test::draw_sample);
    // At 10 dpi: letter is 85 x 110, A4 83 x 117.
    auto r = gs({"-sDEVICE=pnggray", "-r10", "-sOutputFile=" + folder_ / "page%d.png"}, ps);
    EXPECT_EQ(r.exit_status, 0) << r.output;
    // With -q, gs prints nothing for a good page, so text here means that it complained.
    EXPECT_EQ(r.output, "") << m.base_mode;
    // The %d in the output name numbers the pages, so a stray second page would show up as
    // page2.png.
    EXPECT_TRUE(std::filesystem::exists(folder_ / "page1.png"));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "page2.png")) << "more than one page";
    auto identify = test::imagemagick("identify");
    if (!identify.empty()) {
      identify.insert(identify.end(), {"-format", "%w %h", folder_ / "page1.png"});
      EXPECT_EQ(test::run_program(identify).output, m.media == Media::A4 ? "83 117" : "85 110");
    }
    // Without this, a later mode that rendered nothing could pass on the picture left by this one.
    std::filesystem::remove(folder_ / "page1.png");
  }
}

void draw_corner_box(VectorWriter& w) {
  const DeviceMode& m = w.mode();
  w.begin_page();
  // The page's top left quarter, in black.
  w.fill_rectangle({0, 0}, {m.width / 4 - 1, m.height / 4 - 1}, m.max_colour());
  w.end_page();
}

TEST_F(PostScriptTest, ThePageLiesTurnedOnThePaperWithItsTopAtTheLeft) {
  // The page's top lies along the paper's left edge and its left side along the bottom. For letter
  // the margins are (612 - 576) / 2 = 18 and (792 - 720) / 2 = 36. The box is 720 / 4 = 180 by 576
  // / 4 = 144 points, so turned it spans x 18 to 162 and y 36 to 216.
  struct Case {
    int mode;
    double x1, y1, x2, y2;  // where ink is, in points on portrait paper
  } cases[] = {
      // Letter: the 720 x 576 point page centred on 612 x 792 paper.
      {16, 18, 36, 162, 216},
      // A4: 777.6 x 561.6 points on 595 x 842.
      {19, 16.7, 32.2, 157.1, 226.6},
  };
  for (const auto& c : cases) {
    const DeviceMode m = *find_device_mode("PSBGI", c.mode);
    const std::string ps = write(m, draw_corner_box);
    // The bbox device draws no picture; it reports the smallest box round the ink.
    auto r = gs({"-sDEVICE=bbox"}, ps);
    ASSERT_EQ(r.exit_status, 0) << r.output;
    const auto at = r.output.find("%%HiResBoundingBox:");
    ASSERT_NE(at, std::string::npos) << r.output;
    // 19 is the length of the "%%HiResBoundingBox:" label, so reading starts at the four numbers.
    std::istringstream box(r.output.substr(at + 19));
    double x1, y1, x2, y2;
    box >> x1 >> y1 >> x2 >> y2;
    EXPECT_NEAR(x1, c.x1, 0.6) << c.mode;
    EXPECT_NEAR(y1, c.y1, 0.6) << c.mode;
    EXPECT_NEAR(x2, c.x2, 0.6) << c.mode;
    EXPECT_NEAR(y2, c.y2, 0.6) << c.mode;
  }
}

TEST(PostScriptWriterTest, TextBecomesLatin1StringsAndPatternsDashes) {
  // Parentheses and backslashes need a backslash in front, since a bare closing parenthesis could
  // end the string early.
  EXPECT_EQ(PostScriptWriter::string_literal("a(b)\\c"), "(a\\(b\\)\\\\c)");
  // The input bytes are code page 437: 0xF8, 0xE6 and 0x81 are the degree sign, the micro sign and
  // u umlaut, which Latin-1 has at octal 260, 265 and 374. The literals are split where the next
  // letter, C or A, would be read as another hex digit.
  EXPECT_EQ(PostScriptWriter::string_literal("20\xf8" "C \xe6" "A \x81"), "(20\\260C \\265A \\374)");
  EXPECT_EQ(PostScriptWriter::string_literal("\xea\x01"), "(?\\001)");  // no ohm sign in Latin-1

  const DeviceMode m = *find_device_mode("PSBGI", 16);  // one pattern bit is 11.25 decipoints
  MemorySink out;
  PostScriptWriter w(m, out);
  struct Case {
    std::uint16_t pattern;
    const char* dash;
  } cases[] = {
      {0xFFFF, "[] 0 setdash"},
      {0x0001, "[11.25 168.75] 11.25 setdash"},
      {0x3030, "[22.50 67.50 22.50 67.50] 157.50 setdash"},
      {0xF8F8, "[56.25 33.75 56.25 33.75] 0.00 setdash"},
      {0xFC78, "[67.50 33.75 45.00 33.75] 0.00 setdash"},
  };
  // Patterns are read from the top bit down, while a dash array must start with ink, so the offset
  // makes up the difference. 0x0001 is 15 bits of gap and then one dot: the array is one bit on
  // and 15 off (168.75), and the offset of 11.25 starts the line just after the dot.
  for (const auto& c : cases) EXPECT_EQ(w.dash(c.pattern), c.dash) << std::hex << c.pattern;
}

TEST(PostScriptWriterTest, GreysRunFromPaperToBlackAndLinesStrokeInPieces) {
  const DeviceMode grey = *find_device_mode("PSBGI", 17);
  MemorySink out;
  PostScriptWriter w(grey, out);
  w.begin_page();
  out.bytes.clear();
  w.set_colour(12);  // the grey scheme's first graph colour
  w.set_colour(15);
  w.set_colour(0);
  w.set_colour(31);  // fitted into the 16 greys: 15 again
  // The grey is 1 - colour / 15, so 12 gives 0.20, 15 gives black and 0 the white of the paper.
  EXPECT_EQ(out.text(), "0.20 setgray\n0.00 setgray\n1.00 setgray\n0.00 setgray\n");
  out.bytes.clear();
  std::vector<DevicePoint> many(2500, DevicePoint{10, 10});
  w.polyline(many);
  const std::string s(out.text());
  std::size_t strokes = 0;
  for (std::size_t at = s.find("S\n"); at != std::string::npos; at = s.find("S\n", at + 1)) ++strokes;
  EXPECT_EQ(strokes, 2u);  // a path of 1000 points, then a new one
  // The count is of segments, one fewer than the 2500 points, however the path is cut up.
  EXPECT_EQ(w.objects_plotted(), 2499);
}

}  // namespace
}  // namespace zel
