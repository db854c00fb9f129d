// The setup menu: the one screen on which the user changes the settings,
// option by option, and saves them to ZEL.INI.
#pragma once

#include "settings/settings.h"

namespace zel {

void setup_menu(Settings& s);

}  // namespace zel
