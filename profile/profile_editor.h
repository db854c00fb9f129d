// The profile editor: every parameter of one profile on a page, changed by
// its letter; autocompletion, reading, saving and a new profile on the
// function keys.
#pragma once

#include <cstdint>

#include "profile/profile_holder.h"

namespace zel {

// title: the caller's title, or null for the profile's own name.
// current_limit: mA the charge currents must stay within (the battery
// test's check of a weak power supply; Esc then returns at once), 0 none.
// test_channel: 0 for normal editing, else the battery test's set-up of
// unit channel test_channel - 1 (chan and n_combined are set on entry;
// only the test parameters are offered; Esc or Enter after the check).
// The holder keeps the profile as edited; `changed` tells whether it
// differs from its file. Returns at once without a unit.
void edit_profile(ProfileHolder& holder, const char* title, std::uint16_t current_limit,
                  int test_channel, int combined_count);

}  // namespace zel
