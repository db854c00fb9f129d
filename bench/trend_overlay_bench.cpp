// The trend and the overlay over many long results files.
// Goals: `zel --trend` over 100 files of 100,000 reading lines each in at
// most 2 s, in memory that does not grow with the number of files; an
// overlay of 10 files of 1,000,000 lines each in at most the time of 10
// awk passes that sum a column of one of them.
//
// The files are written once into a temporary folder (about 200 MB for
// each set) and removed at the end, unless ZEL_BENCH_FOLDER keeps them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <ostream>
#include <streambuf>
#include <string>
#include <unistd.h>
#include <vector>

#include "analysis/capacity_trend.h"
#include "analysis/graph_plot_command.h"
#include "bench_memory.h"
#include "bench_results_file.h"
#include "settings/settings.h"

namespace {

class NullBuf : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

// ZEL_BENCH_FOLDER names a folder to write the files into and keep them
// (to time `zel --trend` itself on them); else a temporary one goes.
const char* kept_folder() { return std::getenv("ZEL_BENCH_FOLDER"); }

const std::string& folder() {
  static const std::string f = [] {
    const char* kept = kept_folder();
    auto p = kept && *kept ? std::filesystem::path(kept)
                           : std::filesystem::temp_directory_path() / ("zel-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(p);
    return p.string();
  }();
  return f;
}

struct RemoveFolder {
  ~RemoveFolder() {
    std::error_code ec;
    if (!kept_folder() || !*kept_folder()) std::filesystem::remove_all(folder(), ec);
  }
} remove_folder;

std::vector<std::string> files(const std::string& set, int count, int readings) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    const std::string name = folder() + "/" + set + std::to_string(i) + ".ZEL";
    if (!std::filesystem::exists(name)) zel::bench::write_results(name, readings, i);
    names.push_back(name);
  }
  return names;
}

void trend_of(const std::vector<std::string>& names) {
  NullBuf null;
  std::ostream quiet(&null);
  zel::TrendRequest q;
  if (zel::trend_command(names, q, quiet, quiet) != 0) std::abort();
}

void BM_TrendOf100FilesOf100kLines(benchmark::State& state) {
  const auto all = files("trend", 100, 100'000);
  const std::vector<std::string> ten(all.begin(), all.begin() + 10);
  // The first runs, warm: memory for 10 files and for 100.
  trend_of(all);
  static const double mb10 = zel::bench::peak_mb_of([&] { trend_of(ten); });
  static const double mb100 = zel::bench::peak_mb_of([&] { trend_of(all); });
  for (auto _ : state) trend_of(all);
  state.counters["peak_above_start_MB_10_files"] = mb10;
  state.counters["peak_above_start_MB_100_files"] = mb100;
}
BENCHMARK(BM_TrendOf100FilesOf100kLines)->Unit(benchmark::kMillisecond)->UseRealTime();

const std::vector<std::string>& overlay_files() {
  static const auto names = files("overlay", 10, 1'000'000);
  return names;
}

void BM_OverlayOf10FilesOf1MLines(benchmark::State& state) {
  static zel::Settings s;
  zel::settings = &s;
  const auto& names = overlay_files();
  // Arg 1: cycle 1 of both channels (the default choice); arg 0: every
  // cycle of both channels, which reads every line of every file twice.
  zel::PlotRequest q;
  q.out = folder() + "/overlay.png";
  q.range.cycle = static_cast<std::uint16_t>(state.range(0));
  NullBuf null;
  std::ostream quiet(&null);
  const double mb = zel::bench::peak_mb_of([&] {
    if (zel::plot_command(names, q, quiet) != 0) std::abort();
  });
  for (auto _ : state)
    if (zel::plot_command(names, q, quiet) != 0) std::abort();
  state.counters["peak_above_start_MB"] = mb;
  zel::settings = nullptr;
}
BENCHMARK(BM_OverlayOf10FilesOf1MLines)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AwkSumsOneColumnOfOneOverlayFile(benchmark::State& state) {
  const std::string command = "awk '{s+=$2} END{print s}' " + overlay_files().front() + " > /dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("awk failed");
}
BENCHMARK(BM_AwkSumsOneColumnOfOneOverlayFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
