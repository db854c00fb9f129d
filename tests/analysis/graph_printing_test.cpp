// Printing from the graph program: the box over the graph, its keys, the
// printer view drawn and printed, and the report on the text screen.
#include "analysis/graph_printing.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "analysis/graph_program.h"
#include "output/printer_output.h"
#include "platform/platform.h"
#include "reader_fixture.h"
#include "ui/console_helpers.h"

namespace zel {
namespace {

using test::contains;
using test::read_whole;
using test::write_whole;

class GraphPrintingTest : public test::ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    renderer_ = dynamic_cast<NullRenderer*>(platform().renderer.get());
    ASSERT_NE(renderer_, nullptr);
    std::filesystem::copy_file(test::fixture_path("TWO_CH.ZEL"), dir_ + "TWO_CH.ZEL");
    clear_printer_options(settings_);
    settings_.printer = "BITMAP";
    settings_.pcx_set = 1;
    settings_.pcx = "ZEL.PCX";
    settings_.colours = {15, 1, 3, 0, 1};
  }
  // The graph with the answers up to the title, "June", one scale, and then
  // `keys` at the graph; false when it asked for more keys.
  bool graph(const std::string& keys) {
    // Both channels, cycle 1, sub-cycle C, no report.
    type("<Enter> 0 <Enter> 1 <Enter> <Enter> n June <Enter> y @+1s " + keys + " @+1s");
    std::string path = dir_ + "TWO_CH";
    try {
      graph_program(path);
    } catch (const test::KeysRanOut&) {
      return false;
    }
    return keys_left() == 0;
  }
  std::size_t keys_left() { return keys().keys_left(); }

  NullRenderer* renderer_ = nullptr;
};

TEST_F(GraphPrintingTest, PPrintsTheGraphAndReportsIt) {
  write_whole(dir_ + "ZEL.PCX", "last week's graph");
  ASSERT_TRUE(graph("P")) << screen();
  const std::string pcx = read_whole(dir_ + "ZEL.PCX");
  ASSERT_GT(pcx.size(), 128u);
  EXPECT_EQ(pcx.substr(0, 2), "\x0a\x05");
  auto word = [&](std::size_t at) {
    return static_cast<unsigned char>(pcx[at]) | static_cast<unsigned char>(pcx[at + 1]) << 8;
  };
  EXPECT_EQ(word(8), 639);  // the set-up's 640 x 480
  EXPECT_EQ(word(10), 479);
  const std::string text = screen();
  EXPECT_TRUE(contains(text, "Plot statistics: ")) << text;
  EXPECT_TRUE(contains(text, "K raster buffer, 1 raster pass(es)\nOutput written to ZEL.PCX\n")) << text;
  EXPECT_TRUE(pending_pause());  // read before the menu's page
  // The graph, the box, and the box saying it prints.
  EXPECT_EQ(renderer_->pictures_shown(), 3);
  EXPECT_TRUE(contains(renderer_->cells().text(), "Printing")) << renderer_->cells().text();
  EXPECT_FALSE(renderer_->showing_picture());
}

TEST_F(GraphPrintingTest, EscOrSpacesAndOtherKeysPrintNothing) {
  write_whole(dir_ + "ZEL.PCX", "last week's graph");
  recorded_speaker().clear();
  ASSERT_TRUE(graph("<Space> <Space> x <Esc>")) << screen();
  EXPECT_EQ(read_whole(dir_ + "ZEL.PCX"), "last week's graph");
  EXPECT_EQ(recorded_speaker().tones().size(), 1u);
  EXPECT_FALSE(contains(screen(), "Plot statistics")) << screen();
  // The last picture is the graph again, without the box.
  EXPECT_FALSE(contains(renderer_->cells().text(), "Press 'P' to print")) << renderer_->cells().text();
  EXPECT_TRUE(contains(renderer_->cells().text(), "June")) << renderer_->cells().text();
}

TEST_F(GraphPrintingTest, APrintFileThatCannotBeWrittenIsReported) {
  clear_printer_options(settings_);
  settings_.printer = "HPLJ2";
  settings_.printer_mode = 16;
  settings_.colours = {0, 1, 1, 1, 1};
  settings_.printerfn_set = 1;
  settings_.printerfn = "gone/VEREVI.PRN";
  ASSERT_TRUE(graph("p")) << screen();
  const std::string text = screen();
  EXPECT_TRUE(contains(text, "Printer driver error: BGIPRT: File open error\n")) << text;
  EXPECT_FALSE(contains(text, "Plot statistics")) << text;
  EXPECT_FALSE(contains(text, "Output written")) << text;
  EXPECT_FALSE(std::filesystem::exists(dir_ + "gone"));
}

TEST_F(GraphPrintingTest, APrinterThatCannotPrintOffersNothing) {
  settings_.pcx_width = 65535;  // more than a picture can be
  ASSERT_TRUE(graph("x")) << screen();  // the key that ends the graph
  EXPECT_TRUE(contains(screen(), "BGIPRT: Insufficient memory\n")) << screen();
  EXPECT_FALSE(contains(renderer_->cells().text(), "Press 'P' to print"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "ZEL.PCX"));
}

}  // namespace
}  // namespace zel
