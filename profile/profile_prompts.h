// The profile parameters chosen from menus rather than typed freely,
// because their choices depend on the unit: cell type, charge type, rated
// capacity, charge currents and the discharge load.
#pragma once

#include <cstdint>
#include <string_view>

#include "profile/profile_holder.h"

namespace zel {

// -1 Esc; 1 the same value chosen again; 0 changed.
int ask_cell_type(ProfileHolder& holder, std::int16_t& cell_type);

// The methods offered are switched on one by one; "No Charging" (D) is
// always taken. -1 Esc; 1 unchanged; 0 changed.
int ask_charge_type(ProfileHolder& holder, std::int16_t& charge_type, bool timed, bool voltage,
                    bool peak, bool none);

// -1 Esc; 1 unchanged; 0 changed.
int ask_rated_capacity(ProfileHolder& holder, std::int32_t& rated_cap);

// A charge current code for `target` (a preset, the maximum, full on, a
// high-current setting or a custom value), on the channel charge_channel
// gives for `channel` (ANY_CHANNEL: the profile's). -1 abandoned; 0 stored.
int ask_charge_current(ProfileHolder& holder, int channel, bool show_note,
                       std::uint16_t& target, std::string_view prompt);

// The discharge load: none, resistive, a remote load, one of the unit's
// load steps, or a custom current spread over the combined channels.
// -1 abandoned; 0 stored.
int ask_discharge_load(ProfileHolder& holder, int channel, bool show_note, std::uint16_t& iload,
                       float& rload, std::string_view prompt);

}  // namespace zel
