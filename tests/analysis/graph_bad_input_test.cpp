// Graphs of odd ranges: nothing crashes, nothing is drawn outside the
// picture, and what cannot be drawn says so.
#include <gtest/gtest.h>

#include <functional>

#include "analysis/graph_drawing.h"
#include "graph_fixture.h"

namespace zel {
namespace {

using test::GraphRecord;
using test::put_curve;
using test::ramp;
using test::RecordedView;

// Where a call goes wrong, or empty.
std::string outside(const DrawCall& c, const Graphics& d) {
  auto in = [&](Point p) { return p.x >= 0 && p.y >= 0 && p.x <= d.max_x() && p.y <= d.max_y(); };
  switch (c.kind) {
    case DrawCall::Kind::LINE:
    case DrawCall::Kind::POLYLINE:
      for (Point p : c.points)
        if (!in(p)) return RecordingDevice::describe(c);
      return {};
    case DrawCall::Kind::CIRCLE: {
      Point p = c.points[0];
      if (!in({p.x - c.radius, p.y - c.radius}) || !in({p.x + c.radius, p.y + c.radius}))
        return RecordingDevice::describe(c);
      return {};
    }
    case DrawCall::Kind::TEXT:
      if (!in({c.box.left, c.box.top}) || !in({c.box.right(), c.box.bottom()}))
        return RecordingDevice::describe(c);
      return {};
    default:
      return {};
  }
}

std::vector<PlotPoint> flat(int n, int step, float volts) {
  std::vector<PlotPoint> p;
  for (int i = 0; i < n; ++i) p.push_back({i * step, volts});
  return p;
}

TEST(GraphBadInput, OddRanges) {
  struct Case {
    const char* name;
    std::function<void(ResultsData&)> fill;
    bool drawn;
    DeviceShape shape = video_mode_for("").shape;
  } cases[] = {
      {"points that share one time",
       [](ResultsData& r) { put_curve(r, 0, {{50, 1.2f}, {50, 1.3f}, {50, 1.25f}}); }, false},
      {"one point", [](ResultsData& r) { put_curve(r, 0, {{7, 1.2f}}); }, false},
      {"a channel of -1.0 only", [](ResultsData& r) { put_curve(r, 1, flat(100, 10, -1.0f)); }, false},
      {"no points at all", [](ResultsData& r) { put_curve(r, 0, {}); }, false},
      {"500 points at one voltage", [](ResultsData& r) { put_curve(r, 0, flat(500, 10, 1.25f)); }, true},
      {"voltages of 0", [](ResultsData& r) { put_curve(r, 0, flat(50, 10, 0.0f)); }, true},
      {"negative voltages", [](ResultsData& r) { put_curve(r, 0, ramp(0, 600, -0.5, -1.5)); }, true},
      {"a test of a few seconds", [](ResultsData& r) { put_curve(r, 0, ramp(0, 3, 1.3, 1.2, 4)); }, true},
      {"a test of 400 days",
       [](ResultsData& r) { put_curve(r, 0, ramp(0, 400 * 86400, 14.0, 10.5, 500)); }, true},
      {"one point after the range's start",
       [](ResultsData& r) { put_curve(r, 0, {{30, 1.2f}}, 0, 60); }, true},
      {"readings that start late", [](ResultsData& r) {
         auto p = ramp(0, 1000, 1.4, 1.0, 100);
         for (int i = 0; i < 20; ++i) p[static_cast<std::size_t>(i)].voltage = -1.0f;
         put_curve(r, 0, p);
       }, true},
      {"two channels on CGA", [](ResultsData& r) {
         put_curve(r, 0, ramp(0, 7200, 1.4, 1.0, 500));
         put_curve(r, 1, ramp(0, 7200, 7.2, 6.0, 500));
         r.title = std::string(60, 'W');
         r.notes.assign(10, std::string(40, 'n'));
       }, true, video_mode_for("cga").shape},
      {"two channels on EGA, one without readings", [](ResultsData& r) {
         put_curve(r, 0, ramp(0, 7200, 1.4, 1.0, 500));
         put_curve(r, 1, flat(500, 14, -1.0f));
       }, true, video_mode_for("ega").shape},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GraphRecord g;
    c.fill(*g.r);
    RecordedView rv(c.shape);
    int rc = draw_graph(rv.view, *g.r);
    if (!c.drawn) {
      EXPECT_EQ(rc, GRAPH_SINGLE_POINT);
      EXPECT_EQ(g.err.str(), "\nSorry, I can't process a single point.");
      EXPECT_FALSE(rv.view.graphics_ready);
      EXPECT_TRUE(rv.device->calls().empty()) << rv.device->describe();
      continue;
    }
    ASSERT_EQ(rc, GRAPH_DRAWN) << g.err.str();
    EXPECT_EQ(g.err.str(), "");
    EXPECT_TRUE(rv.view.graphics_ready);
    for (const DrawCall& call : rv.device->calls()) EXPECT_EQ(outside(call, *rv.device), "");
    // The curves (the coloured lines after the last label) stay inside the
    // frame.
    const GraphView& v = rv.view;
    const auto& calls = rv.device->calls();
    std::size_t last_text = 0;
    for (std::size_t i = 0; i < calls.size(); ++i)
      if (calls[i].kind == DrawCall::Kind::TEXT) last_text = i;
    for (std::size_t i = last_text; i < calls.size(); ++i) {
      const DrawCall& l = calls[i];
      if (l.kind != DrawCall::Kind::LINE || (l.colour != 2 && l.colour != 4)) continue;
      for (Point p : l.points) {
        EXPECT_GE(p.x, v.left_axis);
        EXPECT_LE(p.x, v.right_axis);
        EXPECT_GE(p.y, v.plot_top);
        EXPECT_LE(p.y, v.plot_bottom);
      }
    }
  }
}

TEST(GraphBadInput, AChannelWithoutReadingsGetsNoAxis) {
  GraphRecord g;
  put_curve(*g.r, 0, flat(100, 10, -1.0f));
  put_curve(*g.r, 1, ramp(0, 990, 6.0, 5.0, 100));
  RecordedView rv;
  ASSERT_EQ(draw_graph(rv.view, *g.r), GRAPH_DRAWN);
  EXPECT_EQ(rv.view.axis_slot[0], NO_SLOT);
  EXPECT_TRUE(rv.texts("ONE").empty());
  EXPECT_EQ(rv.texts("TWO").size(), 1u);
  // Nothing in channel 1's colour.
  for (const DrawCall& c : rv.device->calls()) EXPECT_NE(c.colour, 2) << RecordingDevice::describe(c);
}

TEST(GraphBadInput, ALongTitleIsNarrowedToFit) {
  GraphRecord g;
  put_curve(*g.r, 0, ramp(0, 100, 1.4, 1.2));
  g.r->title = std::string(60, 'W');
  RecordedView rv;
  ASSERT_EQ(draw_graph(rv.view, *g.r), GRAPH_DRAWN);
  auto title = rv.texts(g.r->title);
  ASSERT_EQ(title.size(), 1u);
  EXPECT_LE(title[0].box.width, rv.view.right_axis - rv.view.left_axis - 10);
  EXPECT_GT(title[0].box.width, (rv.view.right_axis - rv.view.left_axis) * 9 / 10);
  EXPECT_LT(title[0].style.x_scale, 1.0);
  EXPECT_EQ(title[0].style.size, 479 / 20);
  // The grid keeps clear of the wider of title and notice.
  EXPECT_EQ(rv.view.title_left, 639 / 2 - title[0].box.width / 2 - 4);
}

}  // namespace
}  // namespace zel
