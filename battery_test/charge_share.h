// What a charger really gives. The two chargers share one source in a
// pattern of 64 ticks: a channel with a code of 1 to 63999 charges only in
// the ticks its code reaches (whole thousands: channel 1 rounds down,
// channel 2 up), and two chargers on in the same tick split the source. A
// nominal current of code / 64000 of the source is therefore not what the
// pack receives; the capacities of a test are counted from this instead.
#pragma once

#include "measure/charge_load.h"

namespace zel {

// Ticks of one pattern period in which channel ch's charger is on with
// this code (the partner off).
int share_ticks(const ChargeLoadInterface& unit, int ch, unsigned code);

// The mean charge current channel ch receives over one pattern period with
// both channels' present codes, mA through the measured calibration.
float received_charge_ma(const ChargeLoadInterface& unit, int ch);

// A current set in mA (through the measured calibration) that gets no tick
// of the pattern on that channel: the pack would receive nothing.
bool charge_gets_no_share(const ChargeLoadInterface& unit, int ch, unsigned ma);

}  // namespace zel
