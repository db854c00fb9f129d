// The unit's channels, as the program numbers them everywhere: 0 and 1
// inside the program and in files, shown as "1" and "2".
#pragma once

namespace zel {

constexpr int NUM_CHAN = 2;   // as a channel name index: "BAD CHANNEL"
constexpr int CHAN1 = 0;
constexpr int NEITHER = 999;  // no channel, or every channel for the chargers

}  // namespace zel
