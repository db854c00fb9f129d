// The PCX picture output of the graph: page size, colour count, file name
// and the graph's colours.
#pragma once

#include "settings/settings.h"

namespace zel {

// 0: PCX output set up. 1: Esc at the picture width, nothing changed.
// -1: Esc at a later question; the printer options are then at their
// defaults.
int ask_pcx_output(Settings& s);

}  // namespace zel
