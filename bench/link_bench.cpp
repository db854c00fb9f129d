// One A/D conversion and one control-word write through the simulated unit.
#include <benchmark/benchmark.h>

#include "link/high_level_interface.h"
#include "link/line_protocol.h"
#include "platform/platform.h"
#include "sim/simulated_unit.h"
#include "sim/unit_factory.h"

namespace {

struct SimLink {
  SimLink() {
    zel::platform().clock = std::make_unique<zel::SimClock>(0.0);
    zel::reset_line_protocol();
    zel::set_line_port_opener([](const std::string&, std::string*) {
      // The default unit and its batteries, physics and all.
      return std::unique_ptr<zel::LinePort>(
          zel::sim::make_simulated_unit(zel::sim::default_scenario()));
    });
    zel::set_device_override("sim");
    hli = std::make_unique<zel::HighLevelInterface>(zel::PortRequest{});
    hli->num_ad_bits = 10;
  }
  std::unique_ptr<zel::HighLevelInterface> hli;
};

void BM_ReadAd10Bit(benchmark::State& state) {
  SimLink link;
  for (auto _ : state) benchmark::DoNotOptimize(link.hli->read_ad(1));
}
BENCHMARK(BM_ReadAd10Bit);

void BM_WriteSp(benchmark::State& state) {
  SimLink link;
  std::uint16_t w = 0x2200;
  for (auto _ : state) {
    benchmark::DoNotOptimize(zel::write_sp(w));
    w ^= 0x0011;
  }
}
BENCHMARK(BM_WriteSp);

}  // namespace
