// Asks on which port the unit hangs: COM1 to COM4, an I/O address typed in
// hexadecimal, the simulated unit, or a device path.
#pragma once

#include "settings/settings.h"

namespace zel {

// 0: a port was chosen (`port` or `device` set, `changed` set); 1: Esc,
// nothing changed.
int ask_serial_port(Settings& s);

}  // namespace zel
