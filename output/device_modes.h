// Every output device the printer selection offers: for each driver name and
// base mode, the page the graph is drawn on (size in device units and
// resolution), how it lies on the paper, and its colour list. The printer
// view takes its page width and height from here; the encoders and vector
// writers take everything else.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/graphics.h"

namespace zel {

enum class DeviceFamily {
  Epson9,         // "EP9PIN", "EP9CLR": Epson 9-pin bit images
  Epson24,        // "EP24PIN", "EP24CLR": Epson 24-pin bit images
  ProprinterX24,  // "X24": IBM Proprinter X24 with AGM off
  LaserJet,       // "HPLJ2", "HPLJA4": PCL raster
  DeskJet,        // "DJ500C": PCL raster in three CMY planes
  PaintJet,       // "HPPJ"
  ThinkJet,       // "HPTJ"
  Pcx,            // "BITMAP": a PCX picture file
  Hpgl,           // "HP7475", "HP7585": HPGL, or HPGL/2 inside PCL
  PostScript,     // "PSBGI"
};

enum class Media {
  Continuous,      // narrow-carriage fanfold, 8 inches of print line
  ContinuousWide,  // wide carriage, 13.6 inches
  Letter,
  Legal,
  A4,
  A3,
  A2,
  AnsiA,
  AnsiB,
  AnsiC,
  AnsiD,
  AnsiE,
};

struct DeviceMode {
  std::string_view driver;
  int base_mode = 0;
  DeviceFamily family = DeviceFamily::Pcx;
  Media media = Media::Letter;
  // The page, in device units: pixels, plotter units or decipoints.
  int width = 0;
  int height = 0;
  // Device units per inch along the page's x and y.
  int dpi_x = 0;
  int dpi_y = 0;
  // Landscape on portrait paper: the page's x runs up the paper (the page's
  // left edge along the paper's bottom, its top along the paper's left).
  bool rotated = false;
  // The colour list: colour numbers 0 to colours - 1 (for plotters the pen
  // numbers, 0 meaning no pen).
  int colours = 2;
  // The colour number that puts nothing on the paper; the page starts in it.
  int paper = 0;
  // What each colour number looks like (colours entries).
  std::span<const Rgb> palette;
  bool vector = false;
  bool hpgl2 = false;  // HPGL/2 on a LaserJet, wrapped in PCL

  int max_x() const { return width - 1; }
  int max_y() const { return height - 1; }
  int max_colour() const { return colours - 1; }
  // Width over height of one device unit, as the graph corrects text for it.
  double aspect_ratio() const { return static_cast<double>(dpi_y) / dpi_x; }
};

// The base mode inside `printer_mode`: without the destination's offset
// (0, 8, 32 or 40) and without the flag 0x40 that the print box sets.
int base_mode_of(int printer_mode);

// The device for a driver name and a `printer_mode`; none for a name or
// mode the printer selection does not give (an unfinished choice).
std::optional<DeviceMode> find_device_mode(std::string_view driver, int printer_mode);
// All of them, in the printer selection's order.
std::span<const DeviceMode> device_modes();

// The PCX picture as set up. A colour count other than 2, 16 or 256 prints
// with 16 colours, as the set-up stores it; a size of 0 takes the suggested
// 640 x 480.
DeviceMode pcx_mode(unsigned width, unsigned height, int colours);

// A colour number the device can print: on two-colour devices anything but 0
// is the ink; elsewhere numbers outside the list wrap around it (so a
// PaintJet background of 15 is its white 7).
int fit_colour(int colour, int colours);

}  // namespace zel
