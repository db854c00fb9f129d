// The commands for scripts over one long results file: `zel --csv`,
// `--report` and `--plot`, each against one awk pass that sums a column of
// the same file.
// Goal: `--csv` of 1,000,000 reading lines in at most the time of that awk
// pass; `--report` and `--plot` no slower than they were (about 0.3 and 0.6
// awk passes of these files).
//
// Arg 0: both channels; arg 1: also a temperature and a current column and
// a failed reading now and then. The files (about 20 and 30 MB) are written
// once into a temporary folder and removed at the end, unless
// ZEL_BENCH_FOLDER keeps them (to time `zel` itself on them).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <streambuf>
#include <string>
#include <unistd.h>

#include "analysis/batch_exports.h"
#include "analysis/graph_plot_command.h"
#include "bench_memory.h"
#include "bench_results_file.h"
#include "settings/settings.h"

namespace {

constexpr int READINGS = 1'000'000;

class NullBuf : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

const char* kept_folder() { return std::getenv("ZEL_BENCH_FOLDER"); }

const std::string& folder() {
  static const std::string f = [] {
    const char* kept = kept_folder();
    auto p = kept && *kept ? std::filesystem::path(kept)
                           : std::filesystem::temp_directory_path() / ("zel-csv-bench-" + std::to_string(getpid()));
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

// "csv0.ZEL": both channels; "csv1.ZEL": with the additional columns.
std::string results_file(bool extra) {
  const std::string name = folder() + "/csv" + std::to_string(extra ? 1 : 0) + ".ZEL";
  if (!std::filesystem::exists(name)) zel::bench::write_results(name, READINGS, 0, {.extra = extra});
  return name;
}

// Second arg 1: into /dev/null, the CSV's own work without the file's.
void BM_CsvOf1MLines(benchmark::State& state) {
  const std::string file = results_file(state.range(0) != 0);
  const bool null_out = state.range(1) != 0;
  const std::string out = null_out ? "/dev/null" : folder() + "/out.csv";
  NullBuf null;
  std::ostream quiet(&null);
  const double mb = zel::bench::peak_mb_of([&] {
    if (zel::csv_command(file, out, quiet, quiet) != 0) std::abort();
  });
  for (auto _ : state)
    if (zel::csv_command(file, out, quiet, quiet) != 0) std::abort();
  state.counters["peak_above_start_MB"] = mb;
  if (null_out) return;
  state.counters["csv_MB"] = static_cast<double>(std::filesystem::file_size(out)) / 1e6;
  std::filesystem::remove(out);
}
BENCHMARK(BM_CsvOf1MLines)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"extra", "null"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ReportOf1MLines(benchmark::State& state) {
  const std::string file = results_file(state.range(0) != 0);
  NullBuf null;
  std::ostream quiet(&null);
  for (auto _ : state)
    if (zel::report_command(file, quiet, quiet) != 0) std::abort();
}
BENCHMARK(BM_ReportOf1MLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlotOf1MLines(benchmark::State& state) {
  static zel::Settings s;
  zel::settings = &s;
  const std::string file = results_file(state.range(0) != 0);
  zel::PlotRequest q;
  q.out = folder() + "/plot.png";
  NullBuf null;
  std::ostream quiet(&null);
  for (auto _ : state)
    if (zel::plot_command(file, q, quiet) != 0) std::abort();
  std::filesystem::remove(q.out);
  zel::settings = nullptr;
}
BENCHMARK(BM_PlotOf1MLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AwkSumsOneColumnOf1MLines(benchmark::State& state) {
  const std::string command = "awk '{s+=$2} END{print s}' " + results_file(state.range(0) != 0) + " > /dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("awk failed");
}
BENCHMARK(BM_AwkSumsOneColumnOf1MLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
