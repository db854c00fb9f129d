// Builds the simulated unit a scenario describes: its factory calibration
// (the variant), the hardware those values stand for, and its batteries.
#pragma once

#include <memory>

#include "sim/factory_calibration.h"
#include "sim/scenario.h"
#include "sim/simulated_unit.h"
#include "sim/unit_hardware.h"

namespace zel::sim {

FactoryOptions factory_options_for(const UnitSetup& unit);
UnitHardware hardware_from(const FactoryCalibration& cal, const UnitSetup& unit);
std::unique_ptr<SimulatedUnit> make_simulated_unit(const Scenario& scenario);

}  // namespace zel::sim
