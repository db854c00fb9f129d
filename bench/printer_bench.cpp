// The graph of two channels of 500 points each printed: drawn on the page
// of a 300 dpi LaserJet, a 360 x 360 dpi wide Epson, PostScript and a
// 10000 x 10000 PCX picture, and encoded into a job that goes nowhere.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>

#include "analysis/graph_drawing.h"
#include "analysis/graph_view.h"
#include "analysis/results_data.h"
#include "bench_graph_data.h"
#include "output/device_modes.h"
#include "output/printer_device.h"

namespace {

std::unique_ptr<zel::ResultsData> two_channels(std::ostream& quiet) {
  auto r = zel::bench::two_channels(quiet);
  r->title = "June packs";
  return r;
}

void print_graph(benchmark::State& state, const zel::DeviceMode& mode) {
  std::ostringstream quiet;
  auto r = two_channels(quiet);
  for (auto _ : state) {
    zel::GraphView v;
    v.set_device(zel::make_printer_device(mode, {zel::TargetKind::Null, {}, {}}));
    zel::printer_view_metrics(v, v.device().max_x(), v.device().max_y());
    zel::printer_view_colours(v, v.device().max_colour(), {15, 1, 3, 0, 1});
    v.graphics_ready = true;
    v.messages = &quiet;
    benchmark::DoNotOptimize(zel::draw_graph(v, *r));
    benchmark::DoNotOptimize(v.device().finish());
  }
}

void BM_PrintOnALaserJetAt300Dpi(benchmark::State& state) {
  print_graph(state, *zel::find_device_mode("HPLJ2", 19));
}
BENCHMARK(BM_PrintOnALaserJetAt300Dpi)->Unit(benchmark::kMillisecond);

void BM_PrintOnAWideEpsonAt360Dpi(benchmark::State& state) {
  print_graph(state, *zel::find_device_mode("EP24CLR", 5));
}
BENCHMARK(BM_PrintOnAWideEpsonAt360Dpi)->Unit(benchmark::kMillisecond);

void BM_PrintPostScript(benchmark::State& state) {
  print_graph(state, *zel::find_device_mode("PSBGI", 19));
}
BENCHMARK(BM_PrintPostScript)->Unit(benchmark::kMillisecond);

void BM_PrintA10000PixelPcx(benchmark::State& state) {
  print_graph(state, zel::pcx_mode(10000, 10000, 16));
}
BENCHMARK(BM_PrintA10000PixelPcx)->Unit(benchmark::kMillisecond);

}  // namespace
