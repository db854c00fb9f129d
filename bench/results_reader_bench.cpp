// The reader streams a results file through all the passes the graph needs
// (header, cycles, range scan, reduction to 500 points) in fixed memory.
// Goal: those passes together take no longer than one awk pass that sums a
// column of the same file, and use under 8 MB above the start-up footprint.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <unistd.h>

#include "analysis/results_reader.h"
#include "bench_memory.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "settings/settings.h"

namespace {

constexpr int READINGS = 1'000'000;
constexpr int CYCLES = 3;

class NullBuf : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

// Two channels, three cycles, one reading line a second: about 20 MB.
const std::string& results_file() {
  static const std::string path = [] {
    std::string p = "/tmp/zel-bench-" + std::to_string(getpid()) + ".ZEL";
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << "Zelotron Data File\n\nidentification 030\nmodel VEREVI by Quorvex Technologies Inc.\n"
           "channel 0 1\nchannel 1 1\ncut_off_voltage 0 1.000V/cell\ncut_off_voltage 1 1.000V/cell\n"
           "n_cells 0 4\nn_cells 1 4\ncharge_type 0 PK\ncharge_type 1 PK\nbp_fn 0 a.bap\nbp_desc 0 \n"
           "bp_fn 1 b.bap\nbp_desc 1 \nserial_number 1\nBattery test date 2026/12/22 09:00:00\n\n"
           "*battery_test 1 0\n";
    const int per_cycle = READINGS / CYCLES;
    char line[64];
    int t = 0;
    for (int c = 0; c < CYCLES; ++c) {
      int end = c == CYCLES - 1 ? READINGS : (c + 1) * per_cycle;
      int quick = t + (end - t) / 2, standard = t + (end - t) * 3 / 4;
      for (int ch = 0; ch < 2; ++ch) out << "*discharge       1 " << ch << ' ' << t << '\n';
      for (; t < end; ++t) {
        if (t == quick)
          for (int ch = 0; ch < 2; ++ch)
            out << "*discharge       0 " << ch << ' ' << t << " cap1000.000\n*charge_quick    1 " << ch
                << ' ' << t << '\n';
        if (t == standard)
          for (int ch = 0; ch < 2; ++ch)
            out << "*charge_quick    0 " << ch << ' ' << t << " pk_exit\n*charge_standard 1 " << ch
                << ' ' << t << '\n';
        double phase = static_cast<double>(t % 1000) / 1000.0;
        std::snprintf(line, sizeof line, "%d %.3f %.3f \n", t, 4.8 + phase, 5.0 + phase);
        out << line;
      }
      for (int ch = 0; ch < 2; ++ch)
        out << "*charge_standard 0 " << ch << ' ' << t << " cap1100.000\n";
    }
    out << "*battery_test 0 " << t << "\n\n";
    return p;
  }();
  return path;
}

// The passes the graph makes, answering both channels and every cycle.
void read_as_the_graph_does(std::ostream& console) {
  auto keys = std::make_unique<zel::ScriptedKeys>();
  keys->parse("0 <Enter> 0 <Enter> n n n");
  zel::platform().keys = std::move(keys);
  auto r = std::make_unique<zel::ResultsData>();
  r->console = &console;
  if (!zel::open_results_file(*r, results_file()) || zel::read_results_header(*r) != 0 ||
      zel::read_cycles(*r) != 0 || zel::select_range(*r) != 0 || zel::reduce_readings(*r) != 0)
    std::abort();
  benchmark::DoNotOptimize(r->channels[1].points[499].voltage);
  zel::release_results(r);
}

void BM_ReaderPasses(benchmark::State& state) {
  static zel::Settings s;
  zel::settings = &s;
  zel::platform().clock = std::make_unique<zel::SimClock>(0.0);
  NullBuf null;
  std::ostream console(&null);
  // The field editor echoes on the standard output.
  std::streambuf* out = std::cout.rdbuf(&null);
  results_file();
  // Peak memory of the first run, above what the process held before it.
  static double peak_mb = zel::bench::peak_mb_of([&] { read_as_the_graph_does(console); });
  for (auto _ : state) read_as_the_graph_does(console);
  std::cout.rdbuf(out);
  state.counters["peak_above_start_MB"] = peak_mb;
  state.counters["lines"] = READINGS;
}
BENCHMARK(BM_ReaderPasses)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AwkSumsOneColumn(benchmark::State& state) {
  std::string command = "awk '{s+=$2} END{print s}' " + results_file() + " > /dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("awk failed");
}
BENCHMARK(BM_AwkSumsOneColumn)->Unit(benchmark::kMillisecond)->UseRealTime();

struct RemoveFile {
  ~RemoveFile() { std::remove(("/tmp/zel-bench-" + std::to_string(getpid()) + ".ZEL").c_str()); }
} remove_file;

}  // namespace
