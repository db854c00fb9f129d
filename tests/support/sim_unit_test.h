// In-process tests against the simulated unit: the simulated platform, a
// fresh folder as the current directory (so no ZEL.CAL: the unit's own
// calibration is read), a Settings record, and the link set to "sim".
#pragma once

#include <memory>

#include "measure/analyzer.h"
#include "link/line_protocol.h"
#include "shell/unit_ports.h"
#include "settings/settings.h"
#include "sim/scenario.h"
#include "sim/simulated_unit.h"
#include "support/test_platform.h"

namespace zel::test {

class SimUnitTest : public PlatformTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Uses another scenario from now on (before the unit is first opened).
  void use_scenario(const sim::Scenario& s);
  // The simulated unit (opens the port when needed).
  sim::SimulatedUnit& unit();
  std::unique_ptr<Analyzer> open_analyzer();

  Settings settings_record;
  Settings* saved_settings = nullptr;
};

}  // namespace zel::test
