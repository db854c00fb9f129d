// The printer choice: a few menu answers become the driver name, the driver
// mode (with the output destination in it), the colour scheme and the
// vector flag that the printer output needs.
#pragma once

#include "settings/settings.h"

namespace zel {

// 0: printer chosen and stored. 1: Esc at the first question, nothing
// changed. -1: "No printer", or Esc at a later question; the printer
// options are then at their defaults.
int ask_printer(Settings& s);

// Waits for a digit from lowest to highest (echoed) or Esc; other keys beep.
// The digit's value, or 27 for Esc.
int read_digit(int lowest, int highest);

}  // namespace zel
