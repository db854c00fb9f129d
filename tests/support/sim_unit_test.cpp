#include "support/sim_unit_test.h"

namespace zel::test {

void SimUnitTest::SetUp() {
  PlatformTest::SetUp();
  temp_dir();
  saved_settings = settings;
  settings = &settings_record;
  reset_line_protocol();
  use_scenario(sim::default_scenario());
}

void SimUnitTest::TearDown() {
  reset_line_protocol();
  set_line_port_opener({});
  settings = saved_settings;
  PlatformTest::TearDown();
}

void SimUnitTest::use_scenario(const sim::Scenario& s) {
  reset_line_protocol();
  use_line_ports(s);
  set_device_override("sim");
}


sim::SimulatedUnit& SimUnitTest::unit() {
  if (!simulated_unit()) select_port(PortRequest{});
  return *simulated_unit();
}

std::unique_ptr<Analyzer> SimUnitTest::open_analyzer() {
  return std::make_unique<Analyzer>(PortRequest{});
}

}  // namespace zel::test
