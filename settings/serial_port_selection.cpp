#include "settings/serial_port_selection.h"

#include <iomanip>
#include <iostream>

#include "platform/console.h"
#include "platform/serial_line.h"
#include "ui/console_helpers.h"
#include "ui/field_entry.h"

namespace zel {

namespace {

constexpr int ESC = 27;

// The device path, typed with the file-name letters that let '/' through.
// 0: typed; 1: Esc or nothing.
int ask_device_path(std::string& path) {
  con() << "\nSerial devices of this computer:\n";
  auto ports = list_serial_ports();
  if (ports.empty()) con() << "  (none found)\n";
  for (const auto& p : ports) {
    con() << "  " << p.path;
    if (!p.description.empty()) con() << "  " << p.description;
    con() << '\n';
  }
  con() << "Enter device path: " << std::flush;
  std::string tmpl = "!R!W!R!" + std::string(DEVICE_SIZE - 2, 'W');
  if (edit_field(path, tmpl) != 0 || path.empty()) return 1;
  con() << '\n';
  return 0;
}

}  // namespace

int ask_serial_port(Settings& s) {
  for (;;) {
    con().clrscr();
    con() << "Select the serial port to which your ZEL is connected:\n"
          << "\n0. Manually enter address\n";
    for (int n = 1; n <= 4; ++n)
      con() << n << ". COM" << n << " (IRQ" << s.IRQ[n - 1] << ")\n";
    con() << "S. Simulated unit (no hardware)\n"
          << "D. Device path\n"
          << "Choose one of above or press 'Esc' to exit with no changes: " << std::flush;
    int key = next_key() & 0xFF;
    if (key == ESC) return 1;
    if (key >= 32 && key < 127) con() << static_cast<char>(key);
    con() << '\n';
    if (key == 's' || key == 'S') {
      s.device = "sim";
      s.changed = true;
      return 0;
    }
    if (key == 'd' || key == 'D') {
      std::string path;
      if (ask_device_path(path) != 0) continue;
      s.device = path;
      s.changed = true;
      return 0;
    }
    unsigned d = static_cast<unsigned>(key - '0');
    if (d >= 1 && d <= 4) {
      s.port = static_cast<std::uint16_t>(d);
      s.device.clear();
      s.changed = true;
      return 0;
    }
    if (d != 0) continue;
    con() << "Enter COM port address (in hex) " << std::flush;
    std::uint16_t address = 0xFFFF;
    int r = enter_hex(address);
    if (r == 1) return 1;
    if (r == 2 || address == 0xFFFF) continue;
    con() << "\nRequested COM port's address: " << std::hex << address << std::dec
          << "h OK to proceed? (y/n) " << std::flush;
    if (ask_yes_no('y') != 'y') continue;
    s.port = address;
    s.device.clear();
    s.changed = true;
    return 0;
  }
}

}  // namespace zel
