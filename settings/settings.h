// The Settings record behind ZEL.INI, built once at start-up and reached
// through one global pointer. Its option groups are handed to the graph, the
// battery test and the printer output as units, so each is a base of the
// record: settings->port and `const GraphOptions&` both work.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/key_value_lines.h"

namespace zel {

constexpr const char* SETTINGS_FILE = "ZEL.INI";
// ZEL.INI is read 80 characters a line; a longer line's text value is skipped.
constexpr std::size_t SETTINGS_LINE_CHARS = TEXT_FILE_LINE_CHARS;

// Length limits of the text fields (bytes, the NUL included), as ZEL.INI
// has always held them.
constexpr std::size_t FILE_NAME_SIZE = 80;
constexpr std::size_t VIDEO_MODE_SIZE = 82;
constexpr std::size_t PRINTER_SIZE = 82;
constexpr std::size_t PRINTERFN_SIZE = 80;
constexpr std::size_t PCX_SIZE = 80;

constexpr std::size_t DEVICE_SIZE = 80;

struct GeneralOptions {
  std::uint16_t port = 0;  // 1..4 COM1..COM4, else an I/O base; 0 not chosen
  // The unit's device, winning over `port` when set: "sim" for the
  // simulated unit or a device path. Written only when set.
  std::string device;
  // How long the port takes to report the unit's lines, microseconds, for
  // adapters that report the modem status late ("line_delay=N"); or, by
  // default, measured when the port is opened ("line_delay=auto", not
  // written).
  std::uint16_t line_delay = 0;
  bool line_delay_auto = true;
  std::int16_t colour = 1;
  std::int16_t screen_saver = 0;  // minutes; 0 never
  std::array<std::int16_t, 2> access_ad{-1, -1};
};

struct GraphOptions {
  std::string video_mode;  // "", "cga" or "ega"
  std::int16_t spreadsheet = 0;
};

struct BatteryTestOptions {
  std::int16_t write2disk_trickle = 0;
  std::int16_t write2disk_BP = 0;
  std::uint16_t PeriodState = 1;  // seconds; 0 is invalid
  std::int16_t MeasureChargerCurrent = 60;
  std::int16_t ShutChargerOffDuringAD = 1;
  std::array<std::int16_t, 4> IRQ{4, 3, 4, 3};
};

struct PrinterOptions {
  std::string printer;
  std::int16_t printer_mode = 0;
  std::array<std::int16_t, 5> colours{0, 0, 0, 0, 0};
  std::int16_t vector_output = 0;
  std::int16_t printerfn_set = 0;
  std::string printerfn;
  std::int16_t pcx_set = 0;
  std::string pcx;
  std::uint16_t pcx_width = 640;
  std::uint16_t pcx_height = 480;
  std::int16_t pcx_colours = 16;
};

struct Settings : GeneralOptions, GraphOptions, BatteryTestOptions, PrinterOptions {
  bool changed = false;
  std::string file_name;  // the file read at start-up; empty when none
};

// The program's one record; set at start-up.
extern Settings* settings;

// Back to the default printer, plotter and PCX choice.
void clear_printer_options(Settings& s);

// 0: read and valid. -1: no file, defaults kept. -2: invalid, message shown.
int read_settings(Settings& s);

// Rewrites the file (keeping a .BAK copy) when `changed` is set.
void write_settings(Settings& s);

// The external unit records the device start-up found; saved when they change.
void record_access_ad(Settings& s, int first, int second);

}  // namespace zel
