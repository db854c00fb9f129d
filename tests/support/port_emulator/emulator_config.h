// What the emulated port is told through the environment variable
// ZEL_PORT_EMULATOR: blank-separated key=value words.
//
//   device=/dev/pts/N   the terminal device whose modem lines are emulated
//   scenario=FILE|NAME  the simulated unit behind it (default: default)
//   latency=4ms         how late the port reports the status lines
//   clock=virtual|real  the program's time: a virtual time line that the
//                       waits jump along (default), or the real one
//   icount=1|0          whether the driver counts DSR changes (TIOCGICOUNT)
//   pull=T1-T2          the adapter is pulled out at T1 and plugged back in
//                       at T2 (no T2: never); times from the program's start
//   pull_errno=EIO|ENODEV  what a pulled-out adapter's handle answers
//   ioctl_cost=20us     virtual time each emulated ioctl takes
//   log=FILE            every emulated ioctl, one line each (for debugging)
//   report=FILE         at the end: the words the unit received, its last
//                       word, its conversions and the time
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zel::emu {

struct PullWindow {
  std::int64_t from_ns = 0;
  std::int64_t until_ns = INT64_MAX;
};

struct EmulatorConfig {
  std::string device;
  std::string scenario = "default";
  std::int64_t latency_ns = 0;
  bool virtual_clock = true;
  bool icount = true;
  std::vector<PullWindow> pulls;
  int pull_errno = 0;  // EIO unless told otherwise
  std::int64_t ioctl_cost_ns = 0;
  std::string log;
  std::string report;
};

// nullopt and the reason when a word is not understood.
std::optional<EmulatorConfig> parse_emulator_config(const std::string& text, std::string* error);

}  // namespace zel::emu
