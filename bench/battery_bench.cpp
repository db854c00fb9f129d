// The simulated unit steps its packs every simulated second; a whole fast
// charge must cost next to nothing.
#include <benchmark/benchmark.h>

#include "sim/battery/battery_pack.h"

namespace {

using zel::sim::BatteryPack;
using zel::sim::Chemistry;
using zel::sim::PackSpec;

// A 1 C charge of an empty 2000 mAh NiMH cell in 1-second steps, reading
// the voltage every second, to 5 minutes past the peak (about 70 minutes).
void BM_NimhOneCCharge(benchmark::State& state) {
  PackSpec setup;
  setup.chemistry = Chemistry::nimh;
  setup.rated_capacity_mah = 2000;
  setup.initial_soc = 0;
  for (auto _ : state) {
    BatteryPack pack(setup);
    double peak = 0, peak_t = 0;
    int t = 0;
    for (; t < 80 * 60; ++t) {
      pack.advance(1.0, 2.0);
      double v = pack.terminal_voltage(2.0);
      if (v > peak) {
        peak = v;
        peak_t = t;
      }
      if (t > peak_t + 300 && peak - v > 0.005) break;
    }
    benchmark::DoNotOptimize(peak);
    state.counters["sim_seconds"] = t;
  }
}
BENCHMARK(BM_NimhOneCCharge)->Unit(benchmark::kMillisecond);

// The same charge computed for the full 80 minutes at 60-second steps.
void BM_NimhOneCChargeMinuteSteps(benchmark::State& state) {
  PackSpec setup;
  setup.chemistry = Chemistry::nimh;
  setup.rated_capacity_mah = 2000;
  setup.initial_soc = 0;
  for (auto _ : state) {
    BatteryPack pack(setup);
    for (int m = 0; m < 80; ++m) {
      pack.advance(60.0, 2.0);
      benchmark::DoNotOptimize(pack.terminal_voltage(2.0));
    }
  }
}
BENCHMARK(BM_NimhOneCChargeMinuteSteps)->Unit(benchmark::kMillisecond);

// A 6-cell lead-acid block on a constant-voltage charger for 12 hours in
// 1-minute steps.
void BM_LeadAcidConstantVoltage(benchmark::State& state) {
  PackSpec setup;
  setup.chemistry = Chemistry::lead_acid;
  setup.cells = 6;
  setup.rated_capacity_mah = 7000;
  setup.initial_soc = 0.2;
  for (auto _ : state) {
    BatteryPack pack(setup);
    for (int m = 0; m < 12 * 60; ++m)
      benchmark::DoNotOptimize(pack.advance_at_voltage(60, 14.4, 2.8));
  }
}
BENCHMARK(BM_LeadAcidConstantVoltage)->Unit(benchmark::kMillisecond);

}  // namespace
