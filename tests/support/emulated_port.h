// A real terminal device with the simulated unit on its far side: a
// pseudo-terminal whose modem lines the port emulator (a library preloaded
// into the program, tests/support/port_emulator) answers. The program under
// test opens it as any serial port and runs its own serial code unchanged.
#pragma once

#include <string>
#include <vector>

namespace zel::test {

class EmulatedPort {
 public:
  // Opens the pseudo-terminal with the settings a serial port starts with
  // (HUPCL set: closing the last handle drops DTR and RTS).
  EmulatedPort();
  ~EmulatedPort();
  EmulatedPort(const EmulatedPort&) = delete;
  EmulatedPort& operator=(const EmulatedPort&) = delete;

  bool ok() const { return master_ >= 0; }
  // The device path the program is given (--device).
  const std::string& device() const { return device_; }
  // The environment of a program that runs against it; `words` are the
  // emulator's own (latency=4ms pull=1m-2m ..., see emulator_config.h).
  std::vector<std::string> environment(const std::string& words) const;

 private:
  int master_ = -1;
  std::string device_;
};

// The factory calibration of the unit a scenario (file or built-in name)
// describes, written as a calibration file: a real unit's comes with it.
bool write_unit_calibration(const std::string& scenario, const std::string& path);

}  // namespace zel::test
