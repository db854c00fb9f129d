// The graph's layout, read off a recording device.
#include <gtest/gtest.h>

#include <functional>

#include "analysis/graph_drawing.h"
#include "analysis/graph_text.h"
#include "graph_fixture.h"
#include "platform/console.h"
#include "support/test_platform.h"

namespace zel {
namespace {

using test::contains_text;
using test::GraphRecord;
using test::put_curve;
using test::ramp;
using test::RecordedView;

std::vector<std::string> labels_ending(const std::vector<std::string>& texts, std::string_view tail) {
  std::vector<std::string> out;
  for (const std::string& t : texts)
    if (t.size() > tail.size() && t.ends_with(tail) && (std::isdigit(static_cast<unsigned char>(t[0])) || t[0] == '-'))
      out.push_back(t);
  return out;
}

TEST(GraphLayout, TheFrameOnTheScreen) {
  GraphRecord g;
  put_curve(*g.r, 0, ramp(0, 100, 1.4, 1.2));
  RecordedView rv;
  ASSERT_EQ(draw_graph(rv.view, *g.r), GRAPH_DRAWN);
  const GraphView& v = rv.view;
  // 640 x 480: "12.8V" is 40 pixels in the 8 x 8 font, "60min" 8 high.
  EXPECT_EQ(v.plot_top, 10);
  EXPECT_EQ(v.plot_bottom, 479 - 8 - 2 - 6);
  EXPECT_EQ(v.left_axis, 40 + 2 + 6);
  EXPECT_EQ(v.right_axis, 639 - 40 - 2 - 6);
  auto polylines = rv.device->calls_of(DrawCall::Kind::POLYLINE);
  ASSERT_EQ(polylines.size(), 1u);
  EXPECT_EQ(polylines[0].points, (std::vector<Point>{{48, 10}, {48, 463}, {591, 463}, {591, 10}}));
  EXPECT_EQ(polylines[0].pattern, SOLID_LINE);
  // The curve's ends: its first point on the left axis at 1.4 V (the top),
  // its last on the right axis at 1.2 V (the bottom).
  EXPECT_EQ(graph_x(v, 0), 48);
  EXPECT_EQ(graph_x(v, 100), 591);
  EXPECT_EQ(graph_y(v, 0, 1.4), 10);
  EXPECT_EQ(graph_y(v, 0, 1.2), 463);
}

TEST(GraphLayout, RangesGiveTheirAxes) {
  struct Case {
    const char* name;
    std::function<void(ResultsData&)> fill;
    std::vector<std::string> time_labels;
    std::vector<std::string> voltage_labels;
    int minor_time_ticks;
  } cases[] = {
      {"100 s", [](ResultsData& r) { put_curve(r, 0, ramp(0, 100, 1.40, 1.20)); },
       {"0s", "10s", "20s", "30s", "40s", "50s", "60s", "70s", "80s", "90s", "100sec"},
       {"1.2V", "1.3V", "1.4V"}, 10 * 4},
      {"20 h", [](ResultsData& r) { put_curve(r, 0, ramp(0, 72000, 1.40, 1.00)); },
       {"0h", "2h", "4h", "6h", "8h", "10h", "12h", "14h", "16h", "18h", "20hr"},
       {"1.0V", "1.1V", "1.2V", "1.3V", "1.4V"}, 10 * 3},
      {"8 minutes from a later start",
       [](ResultsData& r) { put_curve(r, 0, ramp(5000, 5480, 5.4, 4.0)); },
       {"0m", "1m", "2m", "3m", "4m", "5m", "6m", "7m", "8min"},
       {"4.0V", "4.4V", "4.8V", "5.2V", "5.6V"}, 8 * 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GraphRecord g;
    c.fill(*g.r);
    RecordedView rv;
    ASSERT_EQ(draw_graph(rv.view, *g.r), GRAPH_DRAWN);
    std::vector<std::string> texts = rv.text_calls();
    std::vector<std::string> times;
    for (const DrawCall& t : rv.device->calls_of(DrawCall::Kind::TEXT))
      if (t.points[0].y == rv.view.plot_bottom + 6 + 2) times.push_back(t.text);
    EXPECT_EQ(times, c.time_labels);
    EXPECT_EQ(labels_ending(texts, "V"), c.voltage_labels);
    // Minor time ticks are half the length of the major ones.
    int minor = 0, major = 0;
    for (const DrawCall& l : rv.lines(SOLID_LINE)) {
      if (l.points[0].y != rv.view.plot_bottom + 1 || l.points[0].x != l.points[1].x) continue;
      if (l.points[1].y == rv.view.plot_bottom + 3 + 1) ++minor;
      if (l.points[1].y == rv.view.plot_bottom + 6 + 1) ++major;
    }
    EXPECT_EQ(major, static_cast<int>(c.time_labels.size()));
    EXPECT_EQ(minor, c.minor_time_ticks);
    // Time labels centred under their ticks.
    auto first = rv.texts(c.time_labels.front());
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0].points[0].x, rv.view.left_axis);
    EXPECT_EQ(first[0].style.horiz, HJustify::CENTRE);
    auto last = rv.texts(c.time_labels.back());
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last[0].points[0].x, rv.view.right_axis);
  }
}

TEST(GraphLayout, OnlyChannelTwoUsesTheLeftAxis) {
  GraphRecord g;
  put_curve(*g.r, 1, ramp(0, 3600, 6.0, 5.0));
  RecordedView rv;
  ASSERT_EQ(draw_graph(rv.view, *g.r), GRAPH_DRAWN);
  EXPECT_EQ(rv.view.axis_slot[0], NO_SLOT);
  EXPECT_EQ(rv.view.axis_slot[1], 0);
  auto chan = rv.texts("CHAN");
  auto two = rv.texts("TWO");
  ASSERT_EQ(chan.size(), 1u);
  ASSERT_EQ(two.size(), 1u);
  EXPECT_TRUE(rv.texts("ONE").empty());
  // Right-justified beside the left axis, "CHAN" over "TWO".
  const int label_x = rv.view.left_axis - 6 - 1 - 2;
  EXPECT_EQ(chan[0].box.right(), label_x);
  EXPECT_EQ(two[0].box.right(), label_x);
  EXPECT_EQ(chan[0].points[0].y, 10 + 2 * 8 + 4);
  EXPECT_EQ(two[0].points[0].y, 10 + 3 * 8 + 6);
  // Every voltage label on the left, in channel 2's colour.
  for (const std::string& l : labels_ending(rv.text_calls(), "V")) {
    auto calls = rv.texts(l);
    ASSERT_FALSE(calls.empty()) << l;
    EXPECT_EQ(calls[0].box.right(), label_x) << l;
    EXPECT_EQ(calls[0].colour, 4) << l;
  }
  // Its curve in red, from the top left.
  bool red_from_top_left = false;
  for (const DrawCall& l : rv.device->calls_of(DrawCall::Kind::LINE))
    red_from_top_left |= l.colour == 4 && l.points[0] == Point{rv.view.left_axis, rv.view.plot_top};
  EXPECT_TRUE(red_from_top_left);
}

TEST(GraphLayout, ChannelsOnTheirOwnOrOneScale) {
  for (bool same : {false, true}) {
    SCOPED_TRACE(same ? "same scale" : "own scales");
    GraphRecord g;
    put_curve(*g.r, 0, ramp(0, 600, 1.4, 1.2));
    put_curve(*g.r, 1, ramp(0, 600, 8.4, 6.2));
    RecordedView rv;
    rv.view.same_scale = same;
    ASSERT_EQ(draw_graph(rv.view, *g.r), GRAPH_DRAWN);
    EXPECT_EQ(rv.view.axis_slot[0], 0);
    EXPECT_EQ(rv.view.axis_slot[1], 1);
    ASSERT_EQ(rv.texts("ONE").size(), 1u);
    ASSERT_EQ(rv.texts("TWO").size(), 1u);
    EXPECT_EQ(rv.texts("TWO")[0].box.left, rv.view.right_axis + 6 + 2);
    if (same) {
      EXPECT_DOUBLE_EQ(rv.view.voltage_minimum[0], rv.view.voltage_minimum[1]);
      EXPECT_DOUBLE_EQ(rv.view.voltage_maximum[0], rv.view.voltage_maximum[1]);
      EXPECT_DOUBLE_EQ(rv.view.voltage_minimum[0], 0.0);
      EXPECT_DOUBLE_EQ(rv.view.voltage_maximum[0], 9.0);
    } else {
      EXPECT_NEAR(rv.view.voltage_minimum[0], 1.2, 1e-9);
      EXPECT_NEAR(rv.view.voltage_maximum[1], 8.5, 1e-9);
    }
  }
}

TEST(GraphLayout, TheNoticeOrTheTitle) {
  {
    GraphRecord g;
    put_curve(*g.r, 0, ramp(0, 100, 1.4, 1.2));
    RecordedView rv;
    ASSERT_EQ(draw_graph(rv.view, *g.r), GRAPH_DRAWN);
    auto notice = rv.texts(OWNERSHIP_NOTICE);
    ASSERT_EQ(notice.size(), 1u);
    EXPECT_EQ(std::string(OWNERSHIP_NOTICE).size(), 34u);
    EXPECT_EQ(notice[0].points[0], (Point{(48 + 591) / 2, 0}));
    EXPECT_EQ(notice[0].style.font, TRIPLEX_FONT);
    EXPECT_EQ(notice[0].style.size, 479 / 20);
    EXPECT_EQ(notice[0].style.horiz, HJustify::CENTRE);
    EXPECT_EQ(notice[0].style.vert, VJustify::TOP);
    EXPECT_EQ(notice[0].colour, 15);  // 63 on sixteen colours
    EXPECT_TRUE(g.r->notes.empty());
    // The area grid lines keep clear of, from the notice's size.
    const int w = notice[0].box.width;
    EXPECT_EQ(rv.view.title_left, 639 / 2 - w / 2 - 4);
    EXPECT_EQ(rv.view.title_right, 639 / 2 + w / 2 + 2);
    EXPECT_EQ(rv.view.title_bottom, notice[0].box.height + 4);
  }
  {
    GraphRecord g;
    put_curve(*g.r, 0, ramp(0, 100, 1.4, 1.2));
    g.r->title = "June packs";
    RecordedView rv;
    ASSERT_EQ(draw_graph(rv.view, *g.r), GRAPH_DRAWN);
    EXPECT_EQ(rv.texts("June packs").size(), 1u);
    EXPECT_TRUE(rv.texts(OWNERSHIP_NOTICE).size() == 1u) << "as a note line";
    EXPECT_EQ(rv.texts(OWNERSHIP_NOTICE)[0].style.font, BITMAP_FONT);
    ASSERT_EQ(g.r->notes.size(), 1u);
    EXPECT_EQ(g.r->notes[0], OWNERSHIP_NOTICE);
    // Drawn again (the printer after the screen), the note is not doubled.
    RecordedView again;
    ASSERT_EQ(draw_graph(again.view, *g.r), GRAPH_DRAWN);
    EXPECT_EQ(g.r->notes.size(), 1u);
  }
}

TEST(GraphLayout, NoteLinesFromTheBottomUp) {
  GraphRecord g;
  put_curve(*g.r, 0, ramp(0, 100, 1.4, 1.2));
  g.r->notes = {"fn: june.ZEL", "Test start: 1996/03/05 10:20", "a longer third note line"};
  RecordedView rv;
  ASSERT_EQ(draw_graph(rv.view, *g.r), GRAPH_DRAWN);
  const int bottom = rv.view.plot_bottom;
  for (int i = 0; i < 3; ++i) {
    auto t = rv.texts(g.r->notes[static_cast<std::size_t>(i)]);
    ASSERT_EQ(t.size(), 1u) << i;
    EXPECT_EQ(t[0].points[0], (Point{48 + 5, bottom - 5 - 10 * (3 - i - 1)})) << i;
    EXPECT_EQ(t[0].style.vert, VJustify::BOTTOM);
    EXPECT_EQ(t[0].style.horiz, HJustify::LEFT);
  }
  EXPECT_EQ(rv.view.notes_right, 48 + 5 + 28 * 8 + 2);
  EXPECT_EQ(rv.view.notes_top, bottom - 5 - 10 * 3);
}

TEST(GraphLayout, GridLinesKeepClearOfTheTitleAndTheNotes) {
  GraphRecord g;
  put_curve(*g.r, 0, ramp(0, 100, 1.9, 1.0));
  put_curve(*g.r, 1, ramp(0, 100, 6.0, 4.0));
  g.r->notes = {"fn: a results file with a long name.ZEL", "note", "note 3", "note 4", "note 5",
                "note 6", "note 7", "note 8", "note 9", "note 10"};
  RecordedView rv;
  ASSERT_EQ(draw_graph(rv.view, *g.r), GRAPH_DRAWN);
  const GraphView& v = rv.view;
  ASSERT_LT(v.notes_top, v.plot_bottom - 100);  // ten notes reach up past some grid lines

  int split = 0, after_notes = 0, across = 0;
  for (std::uint16_t pattern : {std::uint16_t{0x3030}, std::uint16_t{0x1010}}) {
    auto grid = rv.lines(pattern);
    ASSERT_FALSE(grid.empty());
    for (std::size_t i = 0; i < grid.size(); ++i) {
      const DrawCall& l = grid[i];
      const int y = l.points[0].y;
      ASSERT_EQ(l.points[1].y, y);
      EXPECT_NE(y, v.plot_bottom) << "no grid line on the time axis";
      if (y < v.title_bottom) {
        // Two pieces, around the title.
        ASSERT_LT(i + 1, grid.size());
        EXPECT_EQ(l.points[0].x, v.left_axis + 1);
        EXPECT_EQ(l.points[1].x, v.title_left);
        EXPECT_EQ(grid[i + 1].points[0], (Point{v.title_right, y}));
        EXPECT_EQ(grid[i + 1].points[1], (Point{v.right_axis - 1, y}));
        ++i;
        ++split;
      } else if (y > v.notes_top) {
        EXPECT_EQ(l.points[0].x, v.notes_right) << y;
        EXPECT_EQ(l.points[1].x, v.right_axis - 1) << y;
        ++after_notes;
      } else {
        EXPECT_EQ(l.points[0].x, v.left_axis + 1) << y;
        EXPECT_EQ(l.points[1].x, v.right_axis - 1) << y;
        ++across;
      }
    }
  }
  EXPECT_EQ(split, 2);  // the top line of each axis
  EXPECT_GT(after_notes, 0);
  EXPECT_GT(across, 0);

  int under_title = 0, over_notes = 0;
  for (const DrawCall& l : rv.lines(0x0001)) {
    const int x = l.points[0].x;
    EXPECT_EQ(l.points[1].x, x);
    EXPECT_NE(x, v.left_axis);
    EXPECT_NE(x, v.right_axis);
    const bool below_title = v.title_left < x && x < v.title_right;
    EXPECT_EQ(l.points[0].y, below_title ? v.title_bottom : v.plot_top + 1) << x;
    EXPECT_EQ(l.points[1].y, x < v.notes_right ? v.notes_top : v.plot_bottom - 1) << x;
    under_title += below_title;
    over_notes += x < v.notes_right;
  }
  EXPECT_GT(under_title, 0);
  EXPECT_GT(over_notes, 0);
}

TEST(GraphLayout, MarkersAndLegendWithoutColour) {
  GraphRecord g;
  put_curve(*g.r, 0, ramp(0, 1600, 1.4, 1.0, 161));  // a point every 10 s
  put_curve(*g.r, 1, ramp(0, 1600, 6.0, 5.0, 161));
  RecordedView rv(video_mode_for("").shape, false);
  ASSERT_FALSE(rv.view.colour);
  ASSERT_EQ(draw_graph(rv.view, *g.r), GRAPH_DRAWN);
  auto circles = rv.device->calls_of(DrawCall::Kind::CIRCLE);
  // The legend's circle under "CHAN ONE", then one per sixteenth 1, 4, ... 16.
  ASSERT_EQ(circles.size(), 1u + 6u);
  const int legend_y = 10 + 4 * 8 + 8;
  EXPECT_EQ(circles[0].points[0], (Point{2 * 48 / 3, legend_y}));
  for (const DrawCall& c : circles) EXPECT_EQ(c.radius, 3);
  const int sixteenths[] = {1, 4, 7, 10, 13, 16};
  for (int k = 0; k < 6; ++k)
    EXPECT_EQ(circles[static_cast<std::size_t>(k) + 1].points[0].x, graph_x(rv.view, 100 * sixteenths[k])) << k;
  // Channel 2's X: two diagonals of half-size 3, at sixteenths 2, 5, ... 14
  // (17 is past the end), and the legend's beside the right axis.
  auto diagonal = [&](Point centre) {
    for (const DrawCall& l : rv.device->calls_of(DrawCall::Kind::LINE))
      if (l.points[0] == Point{centre.x - 3, centre.y - 3} && l.points[1] == Point{centre.x + 3, centre.y + 3})
        return true;
    return false;
  };
  EXPECT_TRUE(diagonal({591 + 48 / 3, legend_y}));
  const auto& two = g.r->channels[1].points;
  for (int k : {2, 5, 8, 11, 14}) {
    const PlotPoint& p = two[static_cast<std::size_t>(10 * k)];
    ASSERT_EQ(p.time, 100 * k);
    EXPECT_TRUE(diagonal({graph_x(rv.view, p.time), graph_y(rv.view, 1, p.voltage)})) << k;
  }
  EXPECT_FALSE(diagonal({graph_x(rv.view, 1600), graph_y(rv.view, 1, two[160].voltage)}));
  // In colour the curves tell themselves apart: no markers.
  RecordedView coloured;
  ASSERT_EQ(draw_graph(coloured.view, *g.r), GRAPH_DRAWN);
  EXPECT_TRUE(coloured.device->calls_of(DrawCall::Kind::CIRCLE).empty());
}

TEST(GraphLayout, PrinterPagesByTheirSize) {
  struct Case {
    int width, height;
    int label_size, title_height, title_mode, label_mode, label_font, thickness;
  } cases[] = {
      {3508, 2480, 49, 85, TEXT_BOLD, TEXT_SHADOWED, SANS_SERIF_FONT, THICK_WIDTH},
      {3000, 2400, 47, 82, TEXT_BOLD, TEXT_SHADOWED, SANS_SERIF_FONT, THICK_WIDTH},
      {2999, 2400, 47, 82, TEXT_SHADOWED, TEXT_PLAIN, SMALL_FONT, THICK_WIDTH},
      {1500, 1200, 23, 40, TEXT_SHADOWED, TEXT_PLAIN, SMALL_FONT, THICK_WIDTH},
      {1024, 768, 15, 26, TEXT_PLAIN, TEXT_PLAIN, SMALL_FONT, NORM_WIDTH},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    GraphView v;
    printer_view_metrics(v, c.width - 1, c.height - 1);
    EXPECT_EQ(v.kind, PRINTER_VIEW);
    EXPECT_EQ(v.label_size, c.label_size);
    EXPECT_EQ(v.title_height, c.title_height);
    EXPECT_EQ(v.title_mode, c.title_mode);
    EXPECT_EQ(v.label_mode, c.label_mode);
    EXPECT_EQ(v.label_font, c.label_font);
    EXPECT_EQ(v.title_font, TRIPLEX_FONT);
    EXPECT_EQ(v.line_thickness, c.thickness);
    EXPECT_EQ(v.top_margin, (c.height - 1) / 50);
    EXPECT_EQ(v.voltage_tick, (c.width - 1) / 100);
    EXPECT_EQ(v.time_tick, (c.height - 1) / 80);
    EXPECT_EQ(marker_size(v), c.label_size / 3);
  }
  GraphView v;
  printer_view_colours(v, 15, {0, 9, 12, 1, 0});
  EXPECT_TRUE(v.colour);
  EXPECT_EQ(v.curve_colour, (std::array<int, 2>{9, 12}));
  EXPECT_EQ(v.text_colour, 1);
  printer_view_colours(v, 1, {0, 9, 12, 1, 0});
  EXPECT_FALSE(v.colour);

  // A page drawn with them: bold title, shadowed labels, thick lines.
  GraphRecord g;
  put_curve(*g.r, 0, ramp(0, 100, 1.4, 1.2));
  RecordedView page({3508, 2480, pc_palette(), {}}, true, true);
  ASSERT_EQ(draw_graph(page.view, *g.r), GRAPH_DRAWN);
  EXPECT_EQ(page.texts(OWNERSHIP_NOTICE).size(), 5u);
  EXPECT_EQ(page.texts("1.3V").size(), 2u);
  EXPECT_EQ(page.texts("1.3V")[0].style.font, SANS_SERIF_FONT);
  for (const DrawCall& l : page.device->calls_of(DrawCall::Kind::LINE)) EXPECT_EQ(l.thickness, THICK_WIDTH);
}

class GraphTextTest : public test::PlatformTest {};

TEST_F(GraphTextTest, TextModes) {
  RecordedView rv;
  struct Case {
    int mode;
    std::vector<Point> at;
  } cases[] = {
      {TEXT_PLAIN, {{100, 50}}},
      {TEXT_SHADOWED, {{100, 50}, {101, 51}}},
      {TEXT_BOLD, {{100, 50}, {99, 50}, {101, 50}, {100, 49}, {100, 51}}},
  };
  for (const auto& c : cases) {
    rv.device->clear_calls();
    ASSERT_TRUE(set_graph_text_style(rv.view, BITMAP_FONT, 2, c.mode));
    draw_text(rv.view, 100, 50, "GRAPH");
    std::vector<Point> at;
    for (const DrawCall& t : rv.device->calls_of(DrawCall::Kind::TEXT)) {
      EXPECT_EQ(t.style.size, 2);
      at.push_back(t.points[0]);
    }
    EXPECT_EQ(at, c.at) << c.mode;
  }
  // A font the device has not: the style stays, and the device says why.
  rv.device->remove_font(TRIPLEX_FONT);
  EXPECT_FALSE(set_graph_text_style(rv.view, TRIPLEX_FONT, 20, TEXT_PLAIN));
  EXPECT_EQ(rv.device->text_style().font, BITMAP_FONT);
  EXPECT_EQ(rv.device->result(), GR_FONT_NOT_FOUND);

  rv.view.text_mode = 3;
  EXPECT_THROW(draw_text(rv.view, 0, 0, "x"), ProgramExited);
  EXPECT_NE(standard_error_copy().find("Assertion failed: text_mode == TEXT_PLAIN || text_mode == "
                                       "TEXT_SHADOWED || text_mode == TEXT_BOLD, file GRAPH, line "),
            std::string::npos)
      << standard_error_copy();
}

TEST_F(GraphTextTest, AMissingTitleFontIsReportedAndTheGraphGoesOn) {
  GraphRecord g;
  put_curve(*g.r, 0, ramp(0, 100, 1.4, 1.2));
  RecordedView rv;
  rv.device->remove_font(TRIPLEX_FONT);
  rv.view.wait_for_keys = true;
  type("x");
  ASSERT_EQ(draw_graph(rv.view, *g.r), GRAPH_DRAWN);
  EXPECT_TRUE(rv.messages.str().starts_with("Graphics error: Font not found"));
  EXPECT_TRUE(rv.messages.str().ends_with("\nPress any key to continue.")) << rv.messages.str();
  EXPECT_EQ(keys().keys_left(), 0u);
  // The notice in the font that was kept.
  auto notice = rv.texts(OWNERSHIP_NOTICE);
  ASSERT_EQ(notice.size(), 1u);
  EXPECT_EQ(notice[0].style.font, BITMAP_FONT);
  EXPECT_EQ(rv.texts("1.2V").size(), 1u);
}

}  // namespace
}  // namespace zel
