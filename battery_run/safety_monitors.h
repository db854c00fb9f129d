// What watches the unit and the packs while a test runs: the reading of a
// position (unit power, voltage, ring and peak, the two leads of a combined
// pair, failed readings) and, every few seconds, the heat sinks, the load
// power, low and over voltage, and the fan.
#pragma once

#include <cstdint>

#include "battery_run/battery_run.h"

namespace zel {

// Reads position p at the start of its state step; dt weights the reading
// (the seconds it stands for). Also checks that the unit does what its word
// tells it: true when it has not for a few readings in a row, and the
// position is to be switched off now (the record line and the alarm are
// done).
bool read_channel(BatteryTest& t, int position, std::uint32_t dt);

// Heat sink of unit channel k, which carries (part of) position p's load.
void check_temperature(BatteryTest& t, int position, int k, std::uint32_t seconds);
// Load power of unit channel k against its limit.
void check_power(BatteryTest& t, int position, int k);
// True when the discharge load of the position was switched off because its
// reading is over range.
bool check_over_voltage(BatteryTest& t, int position);
void fan_control(BatteryTest& t);

// Lowers unit channel k's load by about load_step: to the calibrated step
// nearest the lowered current that is really lower, or off when there is
// none. The position's iload follows. The new ideal mA, or -1 when the load
// was already off.
float lower_load(BatteryTest& t, int position, int k);

}  // namespace zel
