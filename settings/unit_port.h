// The unit as the settings choose it: the port request built from the
// `port`, `device` and `line_delay` settings, and opening the Analyzer on it.
#pragma once

#include <memory>

#include "link/line_protocol.h"
#include "measure/analyzer.h"
#include "settings/settings.h"

namespace zel {

PortRequest port_request(const Settings& s);

// Opens the unit on the port of the program's settings (none: the port in
// use) and records the external units its start-up found. The caller reads
// open_status.
std::unique_ptr<Analyzer> open_analyzer();

}  // namespace zel
