// Text to a serial device (a serial printer or terminal on COM1..COM4): the
// port as the user set it up, or 9600 baud 8N1 when it is still as the
// kernel left it; lines end in CR LF.
#pragma once

#include <memory>
#include <ostream>
#include <string>

namespace zel {

// nullptr when the device cannot be opened.
std::unique_ptr<std::ostream> open_serial_text_output(const std::string& path);

}  // namespace zel
