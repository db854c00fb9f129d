// The printers, plotters and PCX pictures behind the drawing interface: the
// graph draws on one as it draws on the screen, and finish() prints the
// page. Raster devices (dot-matrix and HP printers, PCX) draw the page as a
// bitmap of the mode's size and colours and encode it; vector devices (HPGL
// plotters, PostScript) write their commands as the graph draws. Nothing
// leaves the program before finish(): a device dropped unfinished prints
// nothing and leaves every file as it was.
#pragma once

#include <memory>
#include <optional>

#include "output/device_modes.h"
#include "output/printer_status.h"
#include "platform/graphics.h"
#include "platform/print_job.h"
#include "settings/settings.h"

namespace zel {

// What a printer device says about its job.
class PrintOutput {
 public:
  virtual ~PrintOutput() = default;
  virtual const DeviceMode& device_mode() const = 0;
  // How the job ended; NoStatus until finish() has run.
  virtual PrinterStatus print_status() const = 0;
  virtual PlotStatistics statistics() const = 0;
};

// The device for a mode; its page goes to `target` at finish(). A raster
// page too large to hold ends as "Insufficient memory" without drawing.
std::unique_ptr<Graphics> make_printer_device(const DeviceMode& mode, const PrintTarget& target,
                                              const DeliveryOptions& delivery = {});

// The printer behind a device made above; nullptr for any other device.
PrintOutput* print_output(Graphics& device);

// The device a printer choice prints on: the PCX set-up for "BITMAP", else
// the driver's mode in `printer_mode`; none for a choice the printer
// selection never makes.
std::optional<DeviceMode> printer_device_mode(const PrinterOptions& o, int printer_mode);

// The colour number a printer draws with until told otherwise: its darkest
// colour that is not the paper (black ink, pen 1). Printers have no
// "maximum colour is white" as a screen has.
int ink_colour(const DeviceMode& mode);

// A device's shape for a mode: its page, its colour list, its pixel shape.
DeviceShape device_shape(const DeviceMode& mode);

}  // namespace zel
