// The graph of two channels of 500 points each: drawn on the screen
// picture, on a PDF page, and turned into the terminal's character cells.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <sstream>

#include "analysis/graph_drawing.h"
#include "analysis/graph_view.h"
#include "analysis/results_data.h"
#include "bench_graph_data.h"
#include "platform/image_device.h"
#include "platform/picture_cells.h"
#include "platform/vector_device.h"

namespace {

std::unique_ptr<zel::ResultsData> two_channels(std::ostream& quiet) {
  auto r = zel::bench::two_channels(quiet);
  r->notes = {"fn: bench.ZEL", "Test start: 2026/12/22 09:00", "ch1 profile: a.bap, ch2 profile: b.bap"};
  return r;
}

void BM_GraphOnTheScreen(benchmark::State& state) {
  std::ostringstream quiet;
  auto r = two_channels(quiet);
  for (auto _ : state) {
    zel::GraphView v;
    v.set_device(std::make_unique<zel::ImageDevice>(zel::video_mode_for("").shape));
    zel::screen_view_metrics(v, v.device(), true);
    v.graphics_ready = true;
    v.messages = &quiet;
    benchmark::DoNotOptimize(zel::draw_graph(v, *r));
  }
}
BENCHMARK(BM_GraphOnTheScreen)->Unit(benchmark::kMillisecond);

void BM_GraphOnAPdfPage(benchmark::State& state) {
  std::ostringstream quiet;
  auto r = two_channels(quiet);
  for (auto _ : state) {
    zel::GraphView v;
    v.set_device(std::make_unique<zel::VectorDevice>(zel::VectorFormat::PDF, "/tmp/zel_graph_bench.pdf"));
    zel::printer_view_metrics(v, v.device().max_x(), v.device().max_y());
    v.colour = true;
    v.text_colour = 0;
    v.graphics_ready = true;
    v.messages = &quiet;
    benchmark::DoNotOptimize(zel::draw_graph(v, *r));
    v.device().finish();
  }
  std::remove("/tmp/zel_graph_bench.pdf");
}
BENCHMARK(BM_GraphOnAPdfPage)->Unit(benchmark::kMillisecond);

void BM_GraphAsTerminalCells(benchmark::State& state) {
  std::ostringstream quiet;
  auto r = two_channels(quiet);
  zel::GraphView v;
  auto device = std::make_unique<zel::ImageDevice>(zel::video_mode_for("").shape);
  zel::ImageDevice* screen = device.get();
  v.set_device(std::move(device));
  zel::screen_view_metrics(v, v.device(), true);
  v.graphics_ready = true;
  v.messages = &quiet;
  zel::draw_graph(v, *r);
  zel::Picture picture = screen->picture();
  for (auto _ : state) benchmark::DoNotOptimize(zel::cell_view(picture, 300, 100));
}
BENCHMARK(BM_GraphAsTerminalCells)->Unit(benchmark::kMillisecond);

}  // namespace
