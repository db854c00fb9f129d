/*
 * Checks HPGL plots in two ways: by exact text for line types, pens and labels, and by letting
 * hp2xx render whole plots and comparing the picture's shape with the mode's. drawing() plots the
 * shared sample into memory and render() passes that text through files in a temporary folder to
 * hp2xx. The HpglTest fixture skips its tests when hp2xx is absent, while the HpglWriterTest cases
 * compare strings and need no outside program.
 */
#include <gtest/gtest.h>

#include "output/client_tools.h"
#include "output/hpgl_writer.h"
#include "output/pcl_decoder.h"
#include "output/vector_drawing.h"

namespace zel {
namespace {

// Status and object count are checked here, so a writer that gave up early fails on its own
// account and not just as an odd picture. The text is copied out because the sink ends with this
// function.
std::string drawing(const DeviceMode& m) {
  MemorySink out;
  HpglWriter w(m, out);
  test::draw_sample(w);
  EXPECT_EQ(w.status(), PrinterStatus::Normal);
  EXPECT_GT(w.objects_plotted(), 200);
  return std::string(out.text());
}

// hp2xx's picture of the plot: its size in pixels, and whether it rendered.
struct Rendered {
  int width = 0, height = 0;
  bool ok = false;
  std::string output;
};

// ok stays false when hp2xx fails or the file does not begin with P4, the mark of a binary PBM.
// The program's output is stored before that check, so a failing test can still print it.
Rendered render(const std::string& hpgl) {
  Rendered r;
  test::TempFolder folder;
  test::write_file(folder / "plot.hpgl", hpgl);
  auto run = test::run_program({"hp2xx", "-q", "-m", "pbm", "-f", folder / "plot.pbm", folder / "plot.hpgl"});
  r.output = run.output;
  const std::string pbm = test::read_file(folder / "plot.pbm");
  if (run.exit_status != 0 || !pbm.starts_with("P4")) return r;
  std::size_t at = 2;
  // Skips blanks and # comment lines, then reads one decimal number, moving the shared position
  // on. From "P4\n# x\n850 1100\n" the first call gives 850 and the second 1100.
  auto number = [&] {
    while (at < pbm.size() && (pbm[at] == ' ' || pbm[at] == '\n' || pbm[at] == '#')) {
      if (pbm[at] == '#') at = pbm.find('\n', at);
      ++at;
    }
    int n = 0;
    while (at < pbm.size() && std::isdigit(static_cast<unsigned char>(pbm[at]))) n = n * 10 + (pbm[at++] - '0');
    return n;
  };
  // The header holds the width before the height, so these two calls must stay in this order.
  r.width = number();
  r.height = number();
  r.ok = true;
  return r;
}

class HpglTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::program_path("hp2xx").empty()) GTEST_SKIP() << "hp2xx is not installed";
  }
};

TEST_F(HpglTest, Hp2xxRendersEveryPlotterMediaAtItsShape) {
  for (const DeviceMode& m : device_modes()) {
    // HPGL/2 modes are passed over here; the LaserJet test below cuts its plots out of the
    // surrounding PCL before rendering them.
    if (m.family != DeviceFamily::Hpgl || m.hpgl2) continue;
    const std::string hpgl = drawing(m);
    EXPECT_TRUE(hpgl.starts_with("IN;IP")) << m.base_mode;
    // SC maps the plot to the mode's own units, as in ";SC0,10000,0,7200;" for a 10000 x 7200
    // mode. The semicolon in front makes the search match a whole instruction.
    EXPECT_NE(hpgl.find(";SC0," + std::to_string(m.width) + ",0," + std::to_string(m.height) + ";"),
              std::string::npos);
    // The plot has to end with the pen lifted and put back in its holder.
    EXPECT_TRUE(hpgl.ends_with("PU;SP0;\n"));
    Rendered r = render(hpgl);
    ASSERT_TRUE(r.ok) << m.base_mode << ": " << r.output;
    // The frame round the page gives the picture the page's shape.
    EXPECT_NEAR(static_cast<double>(r.width) / r.height, static_cast<double>(m.width) / m.height, 0.02)
        << m.driver << " " << m.base_mode;
  }
}

TEST_F(HpglTest, LaserJetPlotsAreHpgl2InsideThePagesPcl) {
  struct Case {
    int mode;
    std::vector<std::string> head;
  } cases[] = {
      {20, {"E", "&l2A", "&l1O", "&l0E", "*c7200X", "*c5613Y", "*p90X", "*p106Y", "*c0T", "%0B"}},
      {21, {"E", "&l3A", "&l1O", "&l0E", "*c9355X", "*c5613Y", "*p91X", "*p106Y", "*c0T", "%0B"}},
      {22, {"E", "&l26A", "&l1O", "&l0E", "*c7654X", "*c5386Y", "*p100X", "*p118Y", "*c0T", "%0B"}},
  };
  for (const auto& c : cases) {
    const DeviceMode m = *find_device_mode("HP7475", c.mode);
    const std::string s = drawing(m);
    // ESC%0B enters HP-GL/2 and ESC%0A goes back to PCL. Both are four bytes long, hence the start
    // + 4 below.
    const auto start = s.find("\x1b%0B"), end = s.rfind("\x1b%0A");
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    std::string error;
    std::vector<std::string> head;
    // The part handed over stops right after ESC%0B, since the parser would take plain HPGL text
    // for stray bytes. Command names carry their numbers, so comparing them checks sizes and
    // positions as well as order.
    for (const auto& cmd : test::parse_pcl(std::string_view(s).substr(0, start + 4), &error)) head.push_back(cmd.name);
    EXPECT_EQ(head, c.head) << c.mode;
    // Nothing but a printer reset may follow the plot. The literal is split before the E because E
    // is a hex digit and would otherwise join the \x1b escape.
    EXPECT_EQ(s.substr(end), "\x1b%0A\x1b" "E");
    const std::string hpgl = s.substr(start + 4, end - start - 4);
    EXPECT_NE(hpgl.find("PW0.7;"), std::string::npos);  // thick lines
    Rendered r = render(hpgl);
    ASSERT_TRUE(r.ok) << r.output;
    EXPECT_NEAR(static_cast<double>(r.width) / r.height, static_cast<double>(m.width) / m.height, 0.02);
  }
}

TEST(HpglWriterTest, DashPatternsBecomeThePlottersLineTypes) {
  const DeviceMode m = *find_device_mode("HP7475", 16);  // 10000 x 7200
  MemorySink out;
  HpglWriter w(m, out);
  struct Case {
    std::uint16_t pattern;
    const char* type;
  } cases[] = {
      // 16 screen pixels of a 640-pixel width are 250 units, 2.029 % of the diagonal.
      {0xFFFF, "LT;"},          {0x0001, "LT1,2.029;"},  // a dot every 16 pixels
      {0x3030, "LT1,1.014;"},   {0xCCCC, "LT1,0.507;"},  // dotted
      {0xFF00, "LT2,2.029;"},   {0xF8F8, "LT3,1.014;"},  // dashes
      {0xFC78, "LT4,2.029;"},                            // dash and dot
  };
  // The length given is that of the pattern's shortest repeat: 0x3030 comes round every 8 bits,
  // half of 2.029 or 1.014, and 0xCCCC every 4, a quarter or 0.507. A solid line gets LT without
  // parameters.
  for (const auto& c : cases) EXPECT_EQ(w.line_type(c.pattern), c.type) << std::hex << c.pattern;
}

TEST(HpglWriterTest, PensAreFittedAndPenZeroDrawsNothing) {
  const DeviceMode m = *find_device_mode("HP7475", 16);
  MemorySink out;
  HpglWriter w(m, out);
  w.begin_page();
  // Drops what begin_page wrote, so the comparison below covers just the calls that follow.
  out.bytes.clear();
  w.set_colour(27);  // Esc kept as a pen number: pen 6 of the six
  w.line({0, 0}, {10, 10});
  w.set_colour(0);
  w.line({20, 20}, {30, 30});
  w.circle({5, 5}, 3);
  w.fill_rectangle({0, 0}, {9, 9}, 0);
  w.set_colour(2);
  w.line({30, 30}, {40, 40});
  // HPGL's y axis points up, so y 10 on a 7200-high page becomes 7190. Choosing pen zero writes
  // SP0, but the line, circle and fill drawn with it leave no text.
  EXPECT_EQ(out.text(), "SP6;PU0,7200;PD10,7190;SP0;SP2;PU30,7170;PD40,7160;");
  // The three shapes drawn with pen zero count too: three lines, one circle and one fill.
  EXPECT_EQ(w.objects_plotted(), 5);
}

TEST(HpglWriterTest, LabelsArePlacedByTheirJustificationAndKeepToTheCharacterSet) {
  const DeviceMode m = *find_device_mode("HP7585", 16);
  MemorySink out;
  HpglWriter w(m, out);
  w.begin_page();
  out.bytes.clear();
  // 4 characters of height 300: width 200 each, 300 a cell, 1100 in all.
  VectorTextStyle s{VectorFont::Small, 300, TextDirection::Horizontal, HorizontalJustify::Centre,
              VerticalJustify::Centre};
  EXPECT_EQ(w.text_extent("ab\x03\xea", s).width, 1100);
  w.text({2000, 1000}, "ab\x03\xea", s);
  // Centring puts the start at 2000 - 1100 / 2 = 1450, and the baseline at 7200 - 1000 - 300 / 2 =
  // 6050. Byte 3 ends an HPGL label, so the one inside the text must turn into a question mark or
  // it would cut the label short. SI takes centimetres: 200 and 300 units of 0.025 mm are 0.5 and
  // 0.75.
  EXPECT_EQ(out.text(), "SI0.500,0.750;DI1,0;PU1450,6050;LBab??\x03\n");
  out.bytes.clear();
  s.direction = TextDirection::Vertical;
  s.horizontal = HorizontalJustify::Right;
  s.vertical = VerticalJustify::Bottom;
  w.text({2000, 1000}, "V", s);  // reads upwards, ending at the point
  // One character is 200 long, so the label starts 200 below the point's plotted height: 6200 -
  // 200 = 6000.
  EXPECT_EQ(out.text(), "SI0.500,0.750;DI0,1;PU2000,6000;LBV\x03\n");
}

}  // namespace
}  // namespace zel
