// A real serial device as the unit's line port. Found, opened and configured
// through libserialport; kept open for the whole run (closing would toggle
// the clock and data lines) with HUPCL cleared and TIOCEXCL set; each line
// change is one ioctl on the file handle.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/line_port.h"

namespace zel {

struct SerialPortInfo {
  std::string path;
  std::string description;
};

// The serial devices of this machine, with a description of each.
std::vector<SerialPortInfo> list_serial_ports();

enum class SerialOpenError { None, NotFound, NotATty, Busy, Permission, NoModemStatus, Other };
// A sentence saying what went wrong, for the user.
std::string serial_open_error_text(SerialOpenError e, const std::string& path);

// Opens and configures a device; nullptr and the reason on failure.
std::unique_ptr<LinePort> open_serial_line(const std::string& path, SerialOpenError* error);

}  // namespace zel
