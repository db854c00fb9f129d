// What stands behind a device name: "sim" is the simulated unit of the
// scenario, anything else a serial device path.
#pragma once

#include <string>

#include "sim/scenario.h"

namespace zel {

// Installs the opener the line protocol uses, with the scenario the
// simulated unit is built from.
void use_line_ports(const sim::Scenario& scenario);

// The simulated unit when it is the port in use (tests and the observer),
// else nullptr.
namespace sim {
class SimulatedUnit;
}
sim::SimulatedUnit* simulated_unit();

}  // namespace zel
