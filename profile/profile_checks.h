// Consistency checks of a profile, and the unit channel whose calibration
// its currents are worked out on.
#pragma once

#include <cstdint>

#include "profile/profile_holder.h"

namespace zel {

// 0: acceptable. 1: peak charge for a cell that is neither NiCd nor NiMH.
// 2: constant voltage charge for a cell other than Lead Acid. A refusal,
// and the warning about a delta peak voltage of 0, stay on the screen until
// the next key (pending pause).
int check_profile(ProfileHolder& holder);

// The channel for load and for charge current calculations: the given one,
// or (for ANY_CHANNEL) the profile's. A profile for either channel of a unit
// whose two channels differ asks the user for one and keeps the answer in
// `chan`. NEITHER when the user pressed Esc.
int load_channel(ProfileHolder& holder, int channel);
int charge_channel(ProfileHolder& holder, int channel);

// The largest charge current the profile may ask of channel ch: its charge
// source times the channels combined, within the holder's current limit.
// Never more than the largest shared-charge code, so that a current never
// turns into one of the special codes.
std::uint16_t max_charge_current(const ProfileHolder& holder, int ch);

// A delta peak voltage above what the cell type allows (left over from an
// earlier cell type) goes back to the type's default, with a message and a
// pending pause. True when it had to.
bool fit_delta_peak(ProfileHolder& holder);

}  // namespace zel
