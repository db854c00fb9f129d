// Helpers of the graph tests: records with plot points made for the
// purpose, and views on a recording device.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/graph_drawing.h"
#include "analysis/graph_view.h"
#include "analysis/results_data.h"
#include "platform/recording_device.h"

namespace zel::test {

// n points from (t0, v0) to (t1, v1), evenly spaced.
inline std::vector<PlotPoint> ramp(int t0, int t1, double v0, double v1, int n = 50) {
  std::vector<PlotPoint> p;
  for (int i = 0; i < n; ++i) {
    double f = n == 1 ? 0 : static_cast<double>(i) / (n - 1);
    p.push_back({static_cast<std::int32_t>(t0 + (t1 - t0) * f), static_cast<float>(v0 + (v1 - v0) * f)});
  }
  return p;
}

// Channel c (0 or 1) displayed with these points; its range runs from the
// first point's time to the last's unless given.
inline void put_curve(ResultsData& r, std::size_t c, const std::vector<PlotPoint>& points,
                      std::int32_t range_start = -1, std::int32_t range_end = -1) {
  ChannelBlock& b = r.channels[c];
  b.present = 1;
  r.display[c] = 1;
  for (std::size_t i = 0; i < points.size() && i < NUMBERRECORDS; ++i) b.points[i] = points[i];
  b.range_start = range_start >= 0 ? range_start : (points.empty() ? 0 : points.front().time);
  b.range_end = range_end >= 0 ? range_end : (points.empty() ? 0 : points.back().time);
  r.num_plot_points = static_cast<std::uint16_t>(
      std::max<std::size_t>(r.num_plot_points, std::min<std::size_t>(points.size(), NUMBERRECORDS)));
}

// A record that talks into strings.
struct GraphRecord {
  GraphRecord() {
    r = std::make_unique<ResultsData>();
    r->console = &out;
    r->errors = &err;
  }
  std::ostringstream out, err;
  std::unique_ptr<ResultsData> r;
};

// A screen view (or a printer page's, with printer metrics) on a recording
// device, ready to draw.
struct RecordedView {
  explicit RecordedView(DeviceShape shape = video_mode_for("").shape, bool colour = true,
                        bool printer = false) {
    auto d = std::make_unique<RecordingDevice>(shape);
    device = d.get();
    view.set_device(std::move(d));
    if (printer)
      printer_view_metrics(view, device->max_x(), device->max_y());
    else
      screen_view_metrics(view, *device, colour);
    view.graphics_ready = true;
    view.messages = &messages;
    view.wait_for_keys = false;
  }
  std::vector<DrawCall> texts(std::string_view t) const { return device->texts(t); }
  // Every call whose text is one of the labels, in order drawn.
  std::vector<std::string> text_calls() const {
    std::vector<std::string> s;
    for (const DrawCall& c : device->calls_of(DrawCall::Kind::TEXT)) s.push_back(c.text);
    return s;
  }
  std::vector<DrawCall> lines(std::uint16_t pattern) const {
    std::vector<DrawCall> l;
    for (const DrawCall& c : device->calls_of(DrawCall::Kind::LINE))
      if (c.pattern == pattern) l.push_back(c);
    return l;
  }

  GraphView view;
  RecordingDevice* device = nullptr;
  std::ostringstream messages;
};

inline bool contains_text(const std::vector<std::string>& texts, const std::string& t) {
  return std::find(texts.begin(), texts.end(), t) != texts.end();
}

}  // namespace zel::test
