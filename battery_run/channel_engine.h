// What each test position does: the cycle machine and its accounting, the
// split currents of combined channels, the charge regulation and the safety
// checks. The main loop calls these; the engine decides and switches the
// unit, reports its records to the results writer by name, and leaves
// drawing to the test's screen.
#pragma once

#include "battery_run/battery_run.h"
#include "measure/charge_load.h"

namespace zel {

// One state step of a position: dt seconds since its previous step; ending
// is set for the final call when the test ends. 1 when a state was entered.
int channel_step(BatteryTest& t, int position, std::uint32_t dt, bool ending = false);

// Capacity, energy and time accounting of a position since its previous
// accounting; reset starts the phase's sums anew instead.
void update_calc(BatteryTest& t, int position, bool reset = false);
inline void reset_calc(BatteryTest& t, int position) { update_calc(t, position, true); }

// The net battery quantities of a position, from the unit's set values.
void compute_battery_state(BatteryTest& t, int position, BatteryState& bs);

// A position's load and charge, split over both unit channels of a combined
// pair.
int set_channel_load(BatteryTest& t, int position, LoadBy kind, unsigned ma);
float channel_load(const BatteryTest& t, int position, LoadQuery kind);
int set_channel_charge(BatteryTest& t, int position, ChargeBy kind, unsigned value);
float channel_charge(const BatteryTest& t, int position, ChargeQuery kind);

// The constant-voltage regulation, every 27 s.
void float_charge(BatteryTest& t, int position);

// The safety checks of every position and the fan, every 3 s; seconds since
// the previous run.
void check_over_x(BatteryTest& t, std::uint32_t seconds);

}  // namespace zel
