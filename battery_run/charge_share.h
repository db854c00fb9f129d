// What a charger really gives. The two chargers share one source in a
// pattern of 64 ticks: a channel with a code of 1 to 63999 charges only in
// the ticks its code reaches (whole thousands: channel 1 rounds down,
// channel 2 up), and two chargers on in the same tick split the source. So
// a current asked for in mA lands on a step of 1/64 of the source; the
// test alternates such a channel between the two steps around the current
// (the dither), so that over time the pack gets what was asked, and counts
// the capacities from what the pattern really gives.
#pragma once

#include <cstdint>

#include "battery_run/battery_run.h"
#include "measure/charge_load.h"

namespace zel {

// Ticks of one pattern period in which channel ch's charger is on with
// this code (the partner off).
int share_ticks(const ChargeLoadInterface& unit, int ch, unsigned code);

// The mean charge current channel ch receives over the pattern with both
// channels' present codes, mA through the measured calibration. With
// `ticks` (a dither's wanted ticks) the mean between the two steps it
// alternates between.
float received_charge_ma(const ChargeLoadInterface& unit, int ch, double ticks = 0);

// A current set in mA (through the measured calibration) that gets no tick
// of the pattern on that channel without the dither.
bool charge_gets_no_share(const ChargeLoadInterface& unit, int ch, unsigned ma);

// Sets unit channel ch's charge as the charger layer does, and dithers a
// current in mA that falls between two steps of the pattern.
int set_dithered_charge(BatteryTest& t, int ch, ChargeBy kind, unsigned value);
// The channel's charge setting (mA kinds: the dither's mean current).
float dithered_charge_setting(const BatteryTest& t, int ch, ChargeQuery kind);
// Moves unit channel ch's dither on by dt seconds.
void dither_charge(BatteryTest& t, int ch, std::uint32_t dt);

}  // namespace zel
