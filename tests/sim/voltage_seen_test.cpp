#include <gtest/gtest.h>

#include "sim/battery/battery_pack.h"

namespace zel::sim {
namespace {

PackSpec lead_pack(double soc) {
  PackSpec p;
  p.chemistry = Chemistry::lead_acid;
  p.cells = 6;
  p.rated_capacity_mah = 7000;
  p.initial_soc = soc;
  return p;
}

// Near full most of a charge current gasses, and the gassing overpotential
// sits on the electrode: a meter that reads a few milliseconds after the
// charger is switched off still sees it, and it fades within a minute.
TEST(VoltageSeenTest, TheSideReactionsOverpotentialOutlastsAShortInterruption) {
  BatteryPack pack(lead_pack(0.97));
  pack.advance(600, 1.0);
  const double charging = pack.voltage_seen(1.0);
  EXPECT_NEAR(charging, pack.terminal_voltage(1.0), 1e-9);  // settled: the same
  EXPECT_GT(charging, 14.4);
  const double settled_rest = pack.terminal_voltage(0.0);
  const double at_once = pack.voltage_seen(0.0);  // the charger just went off
  EXPECT_GT(at_once, settled_rest + 0.5);
  pack.advance(0.003, 0.0);
  EXPECT_NEAR(pack.voltage_seen(0.0), at_once, 0.01);
  pack.advance(60.0, 0.0);
  EXPECT_NEAR(pack.voltage_seen(0.0), pack.terminal_voltage(0.0), 0.01);
}

// A charger pulsed in ticks of 55 ms: the electrode follows the mean
// current, so the voltage seen in the off ticks stays close to the one in
// the on ticks less the ohmic drop.
TEST(VoltageSeenTest, APulsedChargeIsSeenAtItsMeanCurrent) {
  BatteryPack pack(lead_pack(0.97));
  double on = 0, off = 0;
  for (int tick = 0; tick < 64 * 40; ++tick) {
    const bool charging = tick % 4 != 3;  // on three ticks in four
    pack.advance(0.055, charging ? 1.2 : 0.0);
    if (tick > 64 * 30) (charging ? on : off) = pack.voltage_seen(charging ? 1.2 : 0.0);
  }
  EXPECT_LT(on - off, 0.5);
  EXPECT_GT(off, pack.terminal_voltage(0.0) + 0.5);
}

}  // namespace
}  // namespace zel::sim
