// A whole two-channel battery test, headless on the simulated unit under
// the fastest simulated clock: the example NiMH profile on channel 1 and
// the example NiCd profile on channel 2, three cycles each, ended after
// 60 simulated hours (both have reached trickle charge by then).
// Reports simulated seconds per real second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/exit.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "shell/run_program.h"

namespace {

constexpr double TEST_HOURS = 60;

const char* const KEYS =
    "b BENCH <Enter> y y nimh2000 <Enter> nicd1000 <Enter> 3 <Enter> 3 <Enter> y <Enter> x\n"
    "@+60h <Esc> @+1s <Esc> @+1s x @+1s <Esc>\n";

// A fresh folder with the example profiles, as the program's own. In
// memory where there is such a file system: the commits to disk are the
// disk's time, not the program's.
std::string bench_folder() {
  std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                   ? std::filesystem::path("/dev/shm")
                                   : std::filesystem::temp_directory_path();
  auto dir = base / ("zel-bench-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  for (const char* name : {"nimh2000.bap", "nicd1000.bap"})
    std::filesystem::copy_file(std::filesystem::path(ZEL_SOURCE_DIR) / "data" / name, dir / name);
  return dir.string();
}

void BM_WholeTwoChannelTest(benchmark::State& state) {
  const std::string dir = bench_folder();
  const std::string old_cwd = zel::current_directory();
  double sim_seconds = 0, real_seconds = 0;
  for (auto _ : state) {
    if (::chdir(dir.c_str()) != 0) state.SkipWithError("no bench folder");
    std::filesystem::remove(std::filesystem::path(dir) / "BENCH.ZEL");
    zel::Platform& p = zel::platform();
    auto clock = std::make_unique<zel::SimClock>(0.0);
    zel::SimClock* sim = clock.get();
    p.clock = std::move(clock);
    auto keys = std::make_unique<zel::ScriptedKeys>();
    keys->parse(KEYS);
    p.keys = std::move(keys);
    p.renderer = std::make_unique<zel::NullRenderer>();
    zel::reset_exit_state();
    zel::set_exit_handler([](int status) { throw zel::ProgramExited{status}; });
    zel::set_program_directory(dir + "/");

    std::vector<std::string> args{"zel", "--device", "sim"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    auto t0 = std::chrono::steady_clock::now();
    try {
      zel::run_program(static_cast<int>(args.size()), argv.data(), zel::PlatformSetup::Keep);
    } catch (const zel::ProgramExited& e) {
      if (e.status != 0) state.SkipWithError("the program did not end normally");
    }
    real_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    sim_seconds += static_cast<double>(sim->peek()) / 1e6;
    zel::settings = nullptr;
  }
  if (::chdir(old_cwd.c_str()) != 0) {
  }
  std::filesystem::remove_all(dir);
  state.counters["test_hours"] = TEST_HOURS;
  state.counters["sim_s_per_real_s"] = sim_seconds / real_seconds;
}
BENCHMARK(BM_WholeTwoChannelTest)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
