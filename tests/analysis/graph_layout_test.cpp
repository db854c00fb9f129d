// The graph's layout, read off a recording device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "analysis/graph_drawing.h"
#include "analysis/graph_text.h"
#include "graph_fixture.h"
#include "platform/console.h"
#include "platform/image_device.h"
#include "platform/picture_cells.h"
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

// Every pixel of the curves' lines (in a curve colour, inside the plot).
std::vector<Point> curve_pixels(const RecordedView& rv) {
  std::vector<Point> px;
  const GraphView& v = rv.view;
  for (const DrawCall& l : rv.device->calls_of(DrawCall::Kind::LINE)) {
    if (l.colour != v.curve_colour[0] && l.colour != v.curve_colour[1]) continue;
    if (l.pattern != SOLID_LINE) continue;
    const Point a = l.points[0], b = l.points[1];
    const int steps = std::max({std::abs(b.x - a.x), std::abs(b.y - a.y), 1});
    for (int k = 0; k <= steps; ++k) {
      Point p{a.x + (b.x - a.x) * k / steps, a.y + (b.y - a.y) * k / steps};
      if (p.x > v.left_axis && p.x < v.right_axis && p.y > v.plot_top && p.y < v.plot_bottom) px.push_back(p);
    }
  }
  return px;
}

// A discharge curve of 100 points: flat, then its knee at `knee` (0 to 1 of
// the time), down to the cut-off.
std::vector<PlotPoint> discharge(double knee, double v0 = 1.4, double v1 = 1.0) {
  std::vector<PlotPoint> p;
  for (int i = 0; i < 100; ++i) {
    const double f = i / 99.0;
    const double drop = f < knee ? 0.1 * f / knee : 0.1 + 0.9 * (f - knee) / (1 - knee);
    p.push_back({static_cast<std::int32_t>(f * 3600), static_cast<float>(v0 - (v0 - v1) * drop)});
  }
  return p;
}

// From v0 down to v1 within the first few percent of the time, then along
// the bottom.
std::vector<PlotPoint> falling(double v0, double v1) {
  std::vector<PlotPoint> p;
  for (int i = 0; i < 100; ++i) {
    const double f = i / 99.0;
    p.push_back({static_cast<std::int32_t>(f * 3600), static_cast<float>(v1 + (v0 - v1) * std::exp(-f / 0.03))});
  }
  return p;
}

TEST(GraphLayout, NotesGoWhereTheCurvesAreNot) {
  const std::vector<std::string> notes = {"fn: /home/tech/two1.ZEL", "Test start: 2026/12/25 20:35",
                                          "ch1 profile: nimh2000.bap, ch2 profile: nicd1000.bap",
                                          "ch1 cycle 1: cap. 935, ch2 cycle 1: cap. 463",
                                          "ch1 **incomplete discharge; ", "Two NiMH packs, June"};
  struct Case {
    const char* what;
    std::vector<PlotPoint> one, two;
    bool lower_left, below;
  } cases[] = {
      // Knees to the right: the lower left is free, the notes stay there.
      {"knees late", discharge(0.9), discharge(0.85, 6.0, 5.0), true, false},
      // A charge: low on the left, rising to the top right.
      {"rising", ramp(0, 3600, 1.0, 1.5, 100), ramp(0, 3600, 5.0, 6.0, 100), false, false},
      // Down at once, then along the bottom.
      {"down at once", falling(1.4, 1.0), falling(6.0, 5.0), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool printer : {false, true}) {
      SCOPED_TRACE(printer ? "printer" : "screen");
      GraphRecord g;
      put_curve(*g.r, 0, c.one);
      put_curve(*g.r, 1, c.two);
      g.r->notes = notes;
      RecordedView rv(printer ? DeviceShape{3508, 2480, pc_palette(), {}} : video_mode_for("").shape, true,
                      printer);
      if (printer) printer_view_colours(rv.view, 15, {15, 2, 4, 0, 0});
      ASSERT_EQ(draw_graph(rv.view, *g.r), GRAPH_DRAWN);
      const GraphView& v = rv.view;
      const auto pixels = curve_pixels(rv);
      ASSERT_GT(pixels.size(), 100u);
      for (const std::string& note : notes) {
        auto t = rv.texts(note);
        ASSERT_FALSE(t.empty()) << note;
        const TextBox& b = t[0].box;
        EXPECT_GT(b.left, v.left_axis) << note;
        EXPECT_LT(b.right(), v.right_axis) << note;
        for (const Point& p : pixels)
          ASSERT_FALSE(p.x >= b.left && p.x <= b.right() && p.y >= b.top && p.y <= b.bottom())
              << note << " covers the curve at " << p.x << "," << p.y;
      }
      // The lower left, as long as it is free.
      const Point last = rv.texts(notes.back())[0].points[0];
      EXPECT_EQ(last == (Point{v.left_axis + v.note_indent, v.plot_bottom - v.note_bottom_offset}),
                c.lower_left);
      EXPECT_EQ(v.notes_below, c.below);
    }
  }

  // Curves over the whole plot: the notes go below the time axis, and the
  // plot makes room for them.
  GraphRecord g;
  std::vector<PlotPoint> zigzag;
  for (int i = 0; i < 200; ++i)
    zigzag.push_back({i * 18, static_cast<float>(i % 2 ? 1.5 : 1.0)});
  put_curve(*g.r, 0, zigzag);
  g.r->notes = notes;
  RecordedView rv;
  ASSERT_EQ(draw_graph(rv.view, *g.r), GRAPH_DRAWN);
  const GraphView& v = rv.view;
  EXPECT_TRUE(v.notes_below);
  const int line = 8 + 2;
  EXPECT_EQ(v.plot_bottom, 479 - 8 - 2 - 6 - (line * 6 + 5));
  const auto last = rv.texts(notes.back());
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].points[0], (Point{v.left_axis + 5, 479 - 5}));
  for (const std::string& note : notes) EXPECT_GT(rv.texts(note)[0].box.top, v.plot_bottom + 6 + 2 + 8) << note;
}

TEST(GraphLayout, EveryNoteLineIsWholeOnTheTerminal) {
  // Note lines are 10 pixels apart on the screen; a row of 80 x 25 cells
  // is 19: each line gets a row of its own.
  const std::vector<std::string> notes = {"fn: /home/tech/two1.ZEL", "Test start: 2026/12/25 20:35",
                                          "ch1 profile: nimh2000.bap, ch2 profile: nicd1000.bap",
                                          "ch1 cycle 1: cap. 935, ch2 cycle 1: cap. 463",
                                          "ch1 **incomplete discharge; ", "Two NiMH packs, June",
                                          OWNERSHIP_NOTICE};
  for (bool knees_late : {true, false}) {
    GraphRecord g;
    put_curve(*g.r, 0, knees_late ? discharge(0.9) : falling(1.4, 1.0));
    put_curve(*g.r, 1, knees_late ? discharge(0.85, 6.0, 5.0) : falling(6.0, 5.0));
    g.r->notes = notes;
    g.r->title = "June packs";
    GraphView v;
    v.set_device(std::make_unique<ImageDevice>(video_mode_for("").shape));
    screen_view_metrics(v, v.device(), true);
    v.graphics_ready = true;
    v.wait_for_keys = false;
    ASSERT_EQ(draw_graph(v, *g.r), GRAPH_DRAWN);
    for (auto [cols, rows] : {std::pair{80, 25}, std::pair{120, 40}}) {
      const std::string text = cell_view(v.screen()->picture(), cols, rows).text();
      SCOPED_TRACE(std::to_string(cols) + " x " + std::to_string(rows) + "\n" + text);
      for (const std::string& note : notes) {
        std::string shown = note;
        shown.erase(shown.find_last_not_of(' ') + 1);
        EXPECT_NE(text.find(shown), std::string::npos) << note;
      }
      EXPECT_NE(text.find("June packs"), std::string::npos);
    }
  }
}

TEST(GraphLayout, ABiggerPictureHasBiggerLabelsNotesAndMarkers) {
  struct Case {
    int width, height;
    int text_height, marker, tick;
  } cases[] = {
      {640, 480, 8, 3, 6}, {640, 350, 8, 3, 6},      {640, 200, 8, 3, 6},
      {800, 600, 8, 3, 6}, {1280, 960, 16, 6, 12}, {1600, 1200, 16, 6, 12}, {1920, 1440, 24, 9, 18},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    GraphRecord g;
    put_curve(*g.r, 0, ramp(0, 1600, 1.4, 1.0, 161));
    put_curve(*g.r, 1, ramp(0, 1600, 6.0, 5.0, 161));
    g.r->notes = {"fn: TWO_CH.ZEL"};
    RecordedView rv({c.width, c.height, pc_palette(), {}}, false);
    ASSERT_EQ(draw_graph(rv.view, *g.r), GRAPH_DRAWN);
    for (const char* text : {"CHAN", "ONE", "fn: TWO_CH.ZEL", "0m"}) {
      auto t = rv.texts(text);
      ASSERT_FALSE(t.empty()) << text;
      EXPECT_EQ(t[0].box.height, c.text_height) << text;
    }
    auto circles = rv.device->calls_of(DrawCall::Kind::CIRCLE);
    ASSERT_FALSE(circles.empty());
    EXPECT_EQ(circles[0].radius, c.marker);
    EXPECT_EQ(rv.view.voltage_tick, c.tick);
    // The title keeps its H / 20.
    EXPECT_EQ(rv.texts(OWNERSHIP_NOTICE)[0].box.height, (c.height - 1) / 20);
  }
}

TEST(GraphLayout, GreyPrintersTellTheCurvesApart) {
  // 16-grey PostScript with the set-up's colours: 12 (dark grey) and 15
  // (black) for the curves.
  Palette greys;
  for (int i = 0; i < 16; ++i) greys.push_back({static_cast<std::uint8_t>(255 - 17 * i),
                                                static_cast<std::uint8_t>(255 - 17 * i),
                                                static_cast<std::uint8_t>(255 - 17 * i)});
  GraphRecord g;
  put_curve(*g.r, 0, ramp(0, 1600, 1.4, 1.0, 161));
  put_curve(*g.r, 1, ramp(0, 1600, 6.0, 5.0, 161));
  RecordedView rv({3508, 2480, greys, {}}, true, true);
  printer_view_colours(rv.view, 15, {0, 12, 15, 15, 12});
  printer_view_greys(rv.view, greys);
  EXPECT_TRUE(rv.view.colour);
  EXPECT_TRUE(rv.view.grey);
  // Black for channel 1, the middle grey for channel 2.
  EXPECT_EQ(rv.view.curve_colour, (std::array<int, 2>{15, 8}));
  ASSERT_EQ(draw_graph(rv.view, *g.r), GRAPH_DRAWN);
  auto circles = rv.device->calls_of(DrawCall::Kind::CIRCLE);
  ASSERT_EQ(circles.size(), 1u + 6u);  // the legend and channel 1's markers
  for (const DrawCall& c : circles) EXPECT_EQ(c.colour, 15);
  int crosses = 0;
  for (const DrawCall& l : rv.device->calls_of(DrawCall::Kind::LINE))
    crosses += l.colour == 8 && l.points[0].x != l.points[1].x && l.points[0].y != l.points[1].y &&
               std::abs(l.points[0].x - l.points[1].x) == 2 * marker_size(rv.view);
  EXPECT_EQ(crosses, 2 * (1 + 5));  // the legend's X and five on channel 2
  // Greys far enough apart already, and colour printers, keep the set-up's.
  printer_view_colours(rv.view, 15, {0, 4, 15, 15, 12});
  printer_view_greys(rv.view, greys);
  EXPECT_EQ(rv.view.curve_colour, (std::array<int, 2>{4, 15}));
  printer_view_colours(rv.view, 15, {0, 12, 15, 15, 12});
  printer_view_greys(rv.view, pc_palette());
  EXPECT_FALSE(rv.view.grey);
  EXPECT_EQ(rv.view.curve_colour, (std::array<int, 2>{12, 15}));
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
