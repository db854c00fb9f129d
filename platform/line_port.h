// The whole interface between the device link and whatever stands in the
// unit's place: the modem-control outputs, the break state of the transmit
// line, and the modem-status inputs. A real serial device and the simulated
// unit both implement it.
#pragma once

#include <chrono>
#include <string>

namespace zel {

struct ModemStatus {
  bool cts = false;
  bool dsr = false;
  bool ri = false;
  bool dsr_changed = false;  // since the previous read_status
};

class LinePort {
 public:
  virtual ~LinePort() = default;
  virtual void set_dtr(bool asserted) = 0;
  virtual void set_rts(bool asserted) = 0;
  virtual void set_break(bool on) = 0;
  // Reading the status clears the change indication, as reading a UART's
  // modem status register clears its delta bits.
  virtual ModemStatus read_status() = 0;
  // Does the port answer? (Not whether a unit is attached to it.)
  virtual bool present() = 0;
  // The unit's own calibration file text, for the simulated unit, which
  // carries one; a real unit has none.
  virtual std::string factory_calibration() const { return {}; }
  // Counts the times the port was opened: it changes when a device that
  // went away (a USB adapter pulled out) was opened again, whose lines may
  // answer at another pace.
  virtual unsigned connection() const { return 0; }
  // Offered every line delay before the link waits it out. A stand-in with
  // no electrics to settle (the simulated unit) may take it as passed on a
  // time line of its own and return true: the link then does not spin.
  virtual bool take_line_delay(std::chrono::nanoseconds) { return false; }
};

}  // namespace zel
