// Text to a printer or serial device (a parallel printer, a serial printer
// or terminal on COM1..COM4): a serial port as the user set it up, or 9600
// baud 8N1 when it is still as the kernel left it. Lines end in exactly
// CR LF: the port's own output processing is switched off, and a CR the
// text already has before its LF is not doubled.
#pragma once

#include <memory>
#include <ostream>
#include <string>

namespace zel {

class OutputFd;

// nullptr when the device cannot be opened, or is no character device.
std::unique_ptr<std::ostream> open_serial_text_output(const std::string& path);
// The same on a character device opened already.
std::unique_ptr<std::ostream> serial_text_output(OutputFd fd);

}  // namespace zel
