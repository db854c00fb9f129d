// A pack's state file: parsed, written and read back (which must give the
// same state), then the pack it describes built, rested since its date and
// run through a discharge and a charge.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_harness.h"
#include "sim/battery/battery_pack.h"
#include "sim/battery/pack_state.h"

namespace {

bool same(const zel::sim::PackState& a, const zel::sim::PackState& b) {
  if (a.chemistry != b.chemistry || a.cells != b.cells || a.rated_capacity_mah != b.rated_capacity_mah ||
      a.cycles != b.cycles || a.cell.size() != b.cell.size() || a.saved.has_value() != b.saved.has_value())
    return false;
  for (std::size_t k = 0; k < a.cell.size(); ++k) {
    const auto &x = a.cell[k], &y = b.cell[k];
    if (x.capacity_factor != y.capacity_factor || x.resistance_factor != y.resistance_factor ||
        x.soc != y.soc || x.hysteresis != y.hysteresis || x.memory != y.memory ||
        x.memory_level != y.memory_level)
      return false;
  }
  return !a.saved || zel::sim::seconds_between(*a.saved, *b.saved) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zel::fuzz::set_up();
  std::string text = zel::fuzz::as_text(data, size);
  zel::fuzz::run([&text] {
    using namespace zel::sim;
    std::string error;
    auto state = parse_pack_state(text, &error);
    if (!state) return;
    auto again = parse_pack_state(pack_state_text(*state), &error);
    if (!again || !same(*state, *again)) std::abort();
    rest_between_runs(*state, zel::LocalTime{2030, 6, 1, 12, 0, 0, 0}, 25);
    PackSpec spec;
    spec.chemistry = state->chemistry;
    spec.cells = state->cells;
    spec.rated_capacity_mah = state->rated_capacity_mah;
    spec.state = *state;
    if (!check_pack(spec).empty()) std::abort();  // a state read is a pack that can be built
    BatteryPack pack(spec);
    const double c = state->rated_capacity_mah / 1000;
    for (int k = 0; k < 10; ++k) pack.advance(60, -c);
    for (int k = 0; k < 10; ++k) pack.advance(60, c);
    pack.advance_at_voltage(600, 1.45 * state->cells, c);
    auto back = parse_pack_state(pack_state_text(pack.state()), &error);
    if (!back) std::abort();  // what the pack writes, it reads
  });
  return 0;
}
