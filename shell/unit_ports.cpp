#include "shell/unit_ports.h"

#include "link/line_protocol.h"
#include "platform/platform.h"
#include "platform/serial_line.h"
#include "shell/sim_trace.h"
#include "sim/unit_factory.h"

namespace zel {

sim::SimulatedUnit* simulated_unit() {
  return dynamic_cast<sim::SimulatedUnit*>(current_line_port());
}

void use_line_ports(const sim::Scenario& scenario) {
  set_line_port_opener([scenario](const std::string& device,
                                  std::string* error) -> std::unique_ptr<LinePort> {
    if (device == "sim") {
      auto unit = sim::make_simulated_unit(scenario);
      trace_simulated_unit(*unit);
      return unit;
    }
    if (sys_clock().simulated()) {
      if (error) *error = "A real unit never runs on the simulated clock (--speed).";
      return nullptr;
    }
    SerialOpenError why = SerialOpenError::None;
    auto line = open_serial_line(device, &why);
    if (!line && error) *error = serial_open_error_text(why, device);
    return line;
  });
}

}  // namespace zel
