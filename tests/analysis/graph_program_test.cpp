// The graph program's dialogue on the simulated platform, and its picture
// as the character cells a terminal without images shows.
#include "analysis/graph_program.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "analysis/graph_view.h"
#include "platform/graphics.h"
#include "platform/platform.h"
#include "reader_fixture.h"
#include "ui/console_helpers.h"

namespace zel {
namespace {

using test::contains;
using test::results_header;
using test::write_whole;

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

bool braille(char32_t c) { return c >= 0x2800 && c <= 0x28FF; }

class GraphProgramTest : public test::ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    renderer_ = dynamic_cast<NullRenderer*>(platform().renderer.get());
    ASSERT_NE(renderer_, nullptr);
    std::filesystem::copy_file(test::fixture_path("TWO_CH.ZEL"), dir_ + "TWO_CH.ZEL");
  }
  // The graph of `path` with these keys typed; false when it asked for
  // more keys than the script had.
  bool graph(std::string path, const std::string& keys) {
    type(keys);
    path_ = std::move(path);
    try {
      graph_program(path_);
    } catch (const test::KeysRanOut&) {
      return false;
    }
    return true;
  }
  std::string cell_text() const { return renderer_->cells().text(); }

  NullRenderer* renderer_ = nullptr;
  std::string path_;
};

// Both channels, cycle 1, sub-cycle C (Enter), no report; then the title.
constexpr const char* TO_THE_TITLE = "<Enter> 0 <Enter> 1 <Enter> <Enter> n ";

TEST_F(GraphProgramTest, TheDialogueAndThePicture) {
  ASSERT_TRUE(graph(dir_ + "TWO_CH", std::string(TO_THE_TITLE) + "June <Enter> y @+1s x"))
      << screen();
  EXPECT_EQ(keys().keys_left(), 0u);
  EXPECT_EQ(path_, dir_ + "TWO_CH.ZEL");
  std::string text = screen();
  EXPECT_TRUE(contains(text, "Enter a title that you want printed with your discharge curve\n"
                             "   [June")) << text;
  // The field's end, 60 columns on.
  bool bracket = false;
  for (int r = 1; r <= 25; ++r) bracket |= row(r).starts_with("   [June") && row(r).size() == 4 + 60 + 1 && row(r).back() == ']';
  EXPECT_TRUE(bracket) << text;
  EXPECT_TRUE(contains(text, "Do you want the scales for both Y-axis to be the same? (y/N)")) << text;

  // The picture was shown once and the text screen is back.
  EXPECT_EQ(renderer_->pictures_shown(), 1);
  EXPECT_FALSE(renderer_->showing_picture());
  const CellPicture& cells = renderer_->cells();
  EXPECT_EQ(cells.cols, 80);
  EXPECT_EQ(cells.rows, 25);
  std::string view = cell_text();
  EXPECT_TRUE(contains(view, "June")) << view;
  EXPECT_EQ(occurrences(view, "CHAN"), 2u) << view;
  EXPECT_TRUE(contains(view, "ONE")) << view;
  EXPECT_TRUE(contains(view, "TWO")) << view;
  EXPECT_TRUE(contains(view, "5min")) << view;
  EXPECT_TRUE(contains(view, "fn: " + dir_ + "TWO_CH.ZEL")) << view;
  EXPECT_TRUE(contains(view, "Zelotron III, (c) Veltrix Software")) << view;
  // One scale: both axes run from 4.0 V to 9.0 V.
  EXPECT_EQ(occurrences(view, "9.0V"), 2u) << view;
  EXPECT_EQ(occurrences(view, "4.0V"), 2u) << view;
  int dots = 0;
  for (const PictureCell& c : cells.cells) dots += braille(c.ch);
  EXPECT_GT(dots, 200);
}

TEST_F(GraphProgramTest, OwnScalesAndALargeTerminal) {
  renderer_->set_size(300, 100);
  ASSERT_TRUE(graph(dir_ + "TWO_CH", std::string(TO_THE_TITLE) + "<Enter> n @+1s x")) << screen();
  const CellPicture& cells = renderer_->cells();
  EXPECT_EQ(cells.cols, 300);
  EXPECT_EQ(cells.rows, 100);
  std::string view = cell_text();
  EXPECT_EQ(occurrences(view, "9.0V"), 1u) << view;
  EXPECT_EQ(occurrences(view, "6.0V"), 2u) << view;  // the top of one, the bottom of the other
  // The right axis runs down near the terminal's right edge.
  int right_rows = 0;
  for (int r = 1; r <= 100; ++r) {
    bool dot = false;
    for (int c = 270; c <= 290; ++c) dot |= braille(cells.at(c, r).ch);
    right_rows += dot;
  }
  EXPECT_GT(right_rows, 80);
}

TEST_F(GraphProgramTest, TheVideoModePicksTheScreen) {
  struct Case {
    const char* video_mode;
    std::int16_t colour;
    int width, height, max_colour;
    bool in_colour;
  } cases[] = {
      {"", 1, 640, 480, 15, true},    {"cga", 1, 640, 200, 1, false}, {"ega", 1, 640, 350, 15, true},
      {"EGA", 1, 640, 350, 15, true}, {"vga", 1, 640, 480, 15, true}, {"", 0, 640, 480, 15, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.video_mode) + " colour " + std::to_string(c.colour));
    settings_.video_mode = c.video_mode;
    settings_.colour = c.colour;
    std::unique_ptr<GraphView> v = create_view(SCREEN_VIEW, true);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->graphics_ready);
    EXPECT_TRUE(v->same_scale);
    ASSERT_NE(v->screen(), nullptr);
    EXPECT_EQ(v->device().width(), c.width);
    EXPECT_EQ(v->device().height(), c.height);
    EXPECT_EQ(v->device().max_colour(), c.max_colour);
    EXPECT_EQ(v->colour, c.in_colour);
    EXPECT_EQ(v->title_height, (c.height - 1) / 20);
    close_view(v);
    EXPECT_EQ(v, nullptr);
  }
}

TEST_F(GraphProgramTest, EscAtTheTitleShowsNoGraph) {
  ASSERT_TRUE(graph(dir_ + "TWO_CH", std::string(TO_THE_TITLE) + "<Esc>")) << screen();
  EXPECT_EQ(renderer_->pictures_shown(), 0);
  EXPECT_FALSE(pending_pause());
}

TEST_F(GraphProgramTest, TheSpreadsheetFileInsteadOfAGraph) {
  settings_.spreadsheet = 1;
  ASSERT_TRUE(graph(dir_ + "TWO_CH", TO_THE_TITLE)) << screen();
  EXPECT_EQ(renderer_->pictures_shown(), 0);
  EXPECT_FALSE(contains(screen(), "Enter a title"));
  EXPECT_TRUE(std::filesystem::exists(dir_ + "TWO_CH.PRN"));
}

TEST_F(GraphProgramTest, ACorruptFileIsSaidAndSeen) {
  write_whole(dir_ + "bad.ZEL", "Zelotron Data File\n\nmodel X\n*battery_test 1 0\n");
  ASSERT_TRUE(graph(dir_ + "bad", "<Enter>")) << screen();
  EXPECT_TRUE(contains(screen(), "*ERROR* Corrupt data file.")) << screen();
  // The menu's next page waits for a key first.
  EXPECT_TRUE(pending_pause());
  EXPECT_EQ(renderer_->pictures_shown(), 0);
}

TEST_F(GraphProgramTest, ASinglePointIsSaidAndWaitsForAKey) {
  write_whole(dir_ + "one.ZEL", results_header({0}) +
                                    "*discharge       1 0 0\n0 1.200\n0 1.210\n"
                                    "*discharge       0 0 0 cap1.0\n*battery_test 0 0\n");
  // One channel and one cycle: only the sub-cycle, the report and the title.
  ASSERT_TRUE(graph(dir_ + "one", "<Enter> <Enter> n <Enter> @+1s x @+1s")) << screen();
  EXPECT_EQ(keys().keys_left(), 0u);  // the key after the message
  EXPECT_TRUE(contains(standard_error_copy(), "\nSorry, I can't process a single point."));
  EXPECT_EQ(renderer_->pictures_shown(), 0);
}

TEST_F(GraphProgramTest, AReadingStepsOwnMessageWaitsForAKey) {
  // Readings before the test's start line only: nothing in range.
  write_whole(dir_ + "short.ZEL", results_header({0}) + "*battery_test 0 0\n");
  ASSERT_TRUE(graph(dir_ + "short", "<Enter> @+1s x @+1s")) << screen();
  EXPECT_EQ(keys().keys_left(), 0u);  // the key after the message
  EXPECT_TRUE(contains(screen(), "You need at least 2 readings to graph the results.")) << screen();
  EXPECT_EQ(renderer_->pictures_shown(), 0);
}

}  // namespace
}  // namespace zel
