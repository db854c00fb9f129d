// Placeholder bodies until the channel engine lands: every position stays
// where it is and nothing is switched.
#include "battery_test/channel_engine.h"

namespace zel {

int channel_step(BatteryTest&, int, std::uint32_t, int) { return 0; }
void update_calc(BatteryTest&, int, int) {}
void compute_battery_state(BatteryTest&, int, BatteryState& bs) { bs = BatteryState{}; }
int set_channel_load(BatteryTest&, int, LoadBy, unsigned) { return 0; }
float channel_load(BatteryTest&, int, LoadQuery) { return 0; }
int set_channel_charge(BatteryTest&, int, ChargeBy, unsigned) { return 0; }
float channel_charge(BatteryTest&, int, ChargeQuery) { return 0; }
void float_charge(BatteryTest&, int) {}
void check_over_x(BatteryTest&, std::uint32_t) {}

}  // namespace zel
