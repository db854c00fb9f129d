// Profile autocompletion: every test parameter from the cell type, the
// rated capacity and the connected unit's charge source and load steps.
#pragma once

#include "profile/profile_holder.h"

namespace zel {

// 1: the profile is filled in and `changed` set. -1: abandoned (Esc at a
// prompt, a setup whose values do not fit the profile, or a battery too
// small for peak charge, which also resets the profile); what was already
// filled in stays.
int autocomplete_profile(ProfileHolder& holder);

// The rounding of the sample periods: discharge to 1..4, even, multiples of
// 5 and of 10; charge the same up to 29, then 30 and multiples of 60.
unsigned discharge_period_rule(unsigned period);
unsigned charge_period_rule(unsigned period);

}  // namespace zel
