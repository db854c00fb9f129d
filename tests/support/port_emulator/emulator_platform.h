// The little of the program's platform that the simulated unit needs inside
// the emulated port: a clock on the port's time line. The unit's time can be
// set back to a moment already passed, to learn what its lines showed then.
#pragma once

#include <cstdint>

namespace zel::emu {

// Installs the unit's platform (once).
void install_unit_platform();
// The unit's clock reads `ns` until cleared (-1: the time line again).
void set_unit_time(std::int64_t ns);

}  // namespace zel::emu
