// Where a print job goes, as the printer choice gives it: the print file,
// a parallel or serial printer, or the system's print spooler where the
// machine has no parallel port. The jobs themselves are platform/print_job.h.
#pragma once

#include <array>
#include <string>

#include "platform/print_job.h"
#include "settings/settings.h"

namespace zel {

// The destination inside `printer_mode`: offset 0 LPT1, 32 LPT2, 8 COM1,
// 40 COM2.
enum class PrinterPort { Lpt1, Lpt2, Com1, Com2 };
PrinterPort printer_port_of(int printer_mode);

// The devices behind LPT1-LPT2 and COM1-COM2.
struct PrinterPorts {
  std::array<std::string, 2> parallel{"/dev/lp0", "/dev/lp1"};
  std::array<std::string, 2> serial{"/dev/ttyS0", "/dev/ttyS1"};
};

// The PCX file for "BITMAP"; else the print file when `printerfn_set` (the
// DOS device names in it mean their devices, "nul" nothing); else the port
// of `printer_mode`. A parallel port whose device the machine does not have
// goes to the spooler, to the queue the PRINTER variable names or the
// default one.
PrintTarget choose_print_target(const PrinterOptions& o, const PrinterPorts& ports = {});

}  // namespace zel
