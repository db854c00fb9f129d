/*
 * Turns the printer settings into one target, trying the PCX choice first, then the print file
 * name, then the port in the printer mode. It only decides: nothing is opened or written here.
 */
#include "output/print_destination.h"

#include "platform/files.h"

namespace zel {

// Bit 0x08 selects serial and bit 0x20 the second port, so 40 (0x28) is COM2; other bits are
// ignored.
PrinterPort printer_port_of(int printer_mode) {
  const bool second = printer_mode & 0x20;
  if (printer_mode & 0x08) return second ? PrinterPort::Com2 : PrinterPort::Com1;
  return second ? PrinterPort::Lpt2 : PrinterPort::Lpt1;
}

PrintTarget choose_print_target(const PrinterOptions& o, const PrinterPorts& ports) {
  if (o.printer == "BITMAP") return {TargetKind::File, o.pcx, {}};
  if (o.printerfn_set) {
    const DeviceName d = classify_device(o.printerfn);
    switch (d.kind) {
      case DeviceKind::Null: return {TargetKind::Null, {}, {}};
      // The screen takes no printer's bytes: no file can be opened for it.
      case DeviceKind::Console: return {TargetKind::File, {}, {}};
      case DeviceKind::Printer:
        return parallel_printer_target(d.path == "/dev/lp1" ? ports.parallel[1] : ports.parallel[0]);
      case DeviceKind::Serial:
        // The two standard names go through `ports`, so a caller's replacement devices apply to
        // them too; another serial device is used by its own path.
        if (d.path == "/dev/ttyS0") return {TargetKind::SerialPort, ports.serial[0], {}};
        if (d.path == "/dev/ttyS1") return {TargetKind::SerialPort, ports.serial[1], {}};
        return {TargetKind::SerialPort, d.path, {}};
      case DeviceKind::File: return {TargetKind::File, d.path, {}};
    }
  }
  switch (printer_port_of(o.printer_mode)) {
    case PrinterPort::Lpt1: return parallel_printer_target(ports.parallel[0]);
    case PrinterPort::Lpt2: return parallel_printer_target(ports.parallel[1]);
    case PrinterPort::Com1: return {TargetKind::SerialPort, ports.serial[0], {}};
    case PrinterPort::Com2: return {TargetKind::SerialPort, ports.serial[1], {}};
  }
  return {};
}

}  // namespace zel
