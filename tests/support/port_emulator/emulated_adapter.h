// A serial adapter on a pseudo-terminal, with the simulated unit on its
// far side. The program opens the terminal device as it opens any serial
// port; the adapter answers the modem-line ioctls on its handles: the
// outputs (DTR, RTS, break) reach the unit at once, the status lines (CTS,
// DSR, RI) and the count of DSR changes come back `latency` late, as a USB
// adapter reports them. It can be pulled out (its handles then fail, the
// device node is gone) and plugged back in (the node is there again, a new
// handle works).
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "emulator_config.h"
#include "time_line.h"

namespace zel::sim {
class SimulatedUnit;
}

namespace zel::emu {

class EmulatedAdapter {
 public:
  explicit EmulatedAdapter(const EmulatorConfig& config);
  ~EmulatedAdapter();

  const EmulatorConfig& config() const { return config_; }

  // --- the device node -------------------------------------------------
  // The target of the node's entry in /sys/class/tty, which serial
  // libraries look up.
  std::string sysfs_link() const;
  // False while the adapter is pulled out.
  bool node_present();

  // --- handles -----------------------------------------------------------
  // True for the first handle after the adapter was plugged in again: its
  // terminal is a new one, with a serial port's settings from the start.
  bool opened(int fd);
  // Before the handle is closed: the last one drops DTR and RTS when the
  // terminal hangs up on close (HUPCL).
  void closing(int fd, bool hang_up);
  bool owns(int fd) const { return handles_.count(fd) != 0; }
  // A handle of an adapter that was pulled out since it was opened.
  bool dead(int fd);
  int pull_errno() const { return config_.pull_errno; }

  // A modem-line ioctl on one of its handles: true when answered here
  // (*result set, errno on -1); false to leave it to the terminal.
  bool ioctl(int fd, unsigned long request, void* arg, int* result);

  // What the unit saw, for the report at the end.
  void write_report(const std::string& path);

 private:
  struct Lines {
    std::int64_t t = 0;
    bool cts = false, dsr = false, ri = false;
    std::uint32_t dsr_edges = 0, cts_edges = 0, ri_edges = 0;
  };

  void update(std::int64_t now);      // plug state, the unit's own changes
  void sample(std::int64_t t);        // the unit's lines at t
  void set_outputs(std::int64_t t, bool dtr, bool rts, bool brk);
  Lines reported(std::int64_t now);   // as the port shows them: latency late
  void log(const char* what, unsigned long request, unsigned value, int result);

  EmulatorConfig config_;
  std::unique_ptr<sim::SimulatedUnit> unit_;
  std::map<int, unsigned> handles_;   // handle -> the plug-in it belongs to
  unsigned plug_in_ = 0;              // counts the times it was pulled out
  unsigned fresh_plug_in_ = 0;        // the plug-in whose terminal was opened
  bool pulled_ = false;
  bool dtr_ = true, rts_ = false, brk_ = false;  // what the unit sees
  std::deque<Lines> history_;
  std::vector<std::int64_t> pending_;  // times the unit may change by itself
  std::FILE* log_ = nullptr;
};

}  // namespace zel::emu
