#include "settings/printer_selection.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string_view>
#include <system_error>

#include "platform/console.h"
#include "platform/files.h"
#include "ui/console_helpers.h"
#include "ui/field_entry.h"
#include "ui/file_names.h"

namespace zel {

namespace {

constexpr int ESC = 27;

// ZEL.INI is read 80 characters a line; a longer printerfn line would come
// back cut short.
constexpr std::string_view PRINTERFN_KEY = "printerfn=";
constexpr std::size_t PRINTERFN_CHARS = SETTINGS_LINE_CHARS - PRINTERFN_KEY.size();

enum class Scheme { Mono, Epson, DeskJet, PaintJet, Pens, Grayscale };

// What the driver questions decided, before colours and destination.
struct Choice {
  const char* driver = "";
  int mode = 0;
  Scheme scheme = Scheme::Mono;
  bool vector = false;
};

// Waits for one of `accepted` or Esc; the accepted key is echoed. Others
// beep, or are dropped silently when `beep` is off.
int read_key_of(std::string_view accepted, bool beep) {
  for (;;) {
    int c = key_char(next_key());
    if (c == ESC) return ESC;
    if (c != 0 && accepted.find(static_cast<char>(c)) != std::string_view::npos) {
      std::cout << static_cast<char>(c) << std::flush;
      return c;
    }
    if (beep) beep_error();
  }
}

std::string digits(int lowest, int highest) {
  std::string d;
  for (int i = lowest; i <= highest; ++i) d += static_cast<char>('0' + i);
  return d;
}

// A one-digit question: its text, the answer, and the blank line after it.
int ask_digit(std::string_view text, int lowest, int highest, bool beep = true) {
  std::cout << text << std::flush;
  int c = read_key_of(digits(lowest, highest), beep);
  std::cout << "\n\n" << std::flush;
  return c == ESC ? ESC : c - '0';
}

// Epson drivers: the 2-colour or the 8-colour one; 0 for Esc.
int ask_epson_colours(const char* question) {
  std::cout << question << std::flush;
  int c = read_key_of("28", true);
  std::cout << "\n\n" << std::flush;
  return c == ESC ? 0 : c - '0';
}

bool choose_epson9(Choice& c) {
  int colours = ask_epson_colours("Epson 2 or 8 colour? (2 or 8): ");
  if (colours == 0) return false;
  c.driver = colours == 2 ? "EP9PIN" : "EP9CLR";
  int m = ask_digit(
      "Select the Epson printer mode:\n"
      "------------------------------\n"
      "1 ... 60x72 dpi narrow carriage\n"
      "2 ... 120x144 dpi narrow carriage\n"
      "3 ... 240x216 dpi narrow carriage\n\n"
      "4 ... 60x72 dpi wide carriage\n"
      "5 ... 120x144 dpi wide carriage\n"
      "6 ... 240x216 dpi wide carriage\n\n"
      "Select (1-6): ",
      1, 6);
  if (m == ESC) return false;
  static constexpr std::array<int, 7> BASE{0, 16, 17, 18, 3, 4, 5};
  c.mode = BASE[m];
  c.scheme = colours == 8 ? Scheme::Epson : Scheme::Mono;
  return true;
}

bool choose_epson24(Choice& c) {
  int colours = ask_epson_colours("Epson 2 or 8 colours? (2 or 8): ");
  if (colours == 0) return false;
  c.driver = colours == 2 ? "EP24PIN" : "EP24CLR";
  int m = ask_digit(
      "Select the Epson printer mode:\n"
      "------------------------------\n"
      "1 ... 180x180 dpi narrow carriage\n"
      "2 ... 360x180 dpi narrow carriage\n"
      "3 ... 360x360 dpi narrow carriage (newer models)\n\n"
      "4 ... 180x180 dpi wide carriage\n"
      "5 ... 360x180 dpi wide carriage\n"
      "6 ... 360x360 dpi wide carriage (newer models)\n\n"
      "Select (1-6): ",
      1, 6);
  if (m == ESC) return false;
  static constexpr std::array<int, 7> BASE{0, 16, 18, 17, 4, 3, 5};
  c.mode = BASE[m];
  c.scheme = colours == 8 ? Scheme::Epson : Scheme::Mono;
  return true;
}

bool choose_hp(Choice& c) {
  int model = ask_digit(
      "Select LaserJet/DeskJet model:\n"
      "------------------------------\n"
      "1 ... Colour DeskJet\n"
      "2 ... Everything else\n\n"
      "Select (1-2): ",
      1, 2);
  if (model == ESC) return false;
  if (model == 1) std::cout << "Make sure the colour ink cartridge is installed\n\n";
  int m = ask_digit(
      "Select the HP printer mode:\n"
      "---------------------------\n"
      "1 ... 75 dpi letter size\n"
      "2 ... 100 dpi letter size\n"
      "3 ... 150 dpi letter size\n"
      "4 ... 300 dpi letter size\n\n"
      "5 ... 75 dpi A4 size\n"
      "6 ... 100 dpi A4 size\n"
      "7 ... 150 dpi A4 size\n"
      "8 ... 300 dpi A4 size\n\n"
      "Select (1-8): ",
      1, 8);
  if (m == ESC) return false;
  if (model == 1) {
    c.driver = "DJ500C";
    c.mode = m + 15;
    c.scheme = Scheme::DeskJet;
  } else if (m <= 4) {
    c.driver = "HPLJ2";
    c.mode = m + 15;
  } else {
    c.driver = "HPLJA4";
    c.mode = m + 11;
  }
  return true;
}

bool choose_paintjet(Choice& c) {
  c.driver = "HPPJ";
  int m = ask_digit(
      "Select the desired PaintJet mode:\n"
      "---------------------------------\n"
      "1 ... 90 dpi 2 colour\n"
      "2 ... 90 dpi 16 colour\n\n"
      "3 ... 180 dpi 2 colour\n"
      "4 ... 180 dpi 8 colour\n\n"
      "Select (1-4): ",
      1, 4);
  if (m == ESC) return false;
  c.mode = m + 15;
  c.scheme = m % 2 == 0 ? Scheme::PaintJet : Scheme::Mono;
  return true;
}

bool choose_thinkjet(Choice& c) {
  c.driver = "HPTJ";
  int m = ask_digit(
      "Select HP ThinkJet mode:\n"
      "------------------------\n"
      "1 ... 96x96 dpi\n"
      "2 ... 192x96 dpi\n\n"
      "Select (1-2): ",
      1, 2);
  if (m == ESC) return false;
  c.mode = m + 15;
  return true;
}

bool choose_plotter(Choice& c) {
  int plotter = ask_digit(
      "Select HPGL Pen Plotter:\n"
      "------------------------\n"
      "1 ... Small Format (7475 & HPGL/2 LaserJet)\n"
      "2 ... Large Format (7585)\n\n"
      "Select (1-2): ",
      1, 2);
  if (plotter == ESC) return false;
  int m;
  if (plotter == 1) {
    c.driver = "HP7475";
    m = ask_digit(
        "Select small plotter mode:\n"
        "--------------------------\n"
        "1 ... 7475 A size\n"
        "2 ... 7475 B size\n"
        "3 ... 7475 A4 size\n"
        "4 ... 7475 A3 size\n"
        "5 ... LaserJet HPGL/2 letter size\n"
        "6 ... LaserJet HPGL/2 legal size\n"
        "7 ... LaserJet HPGL/2 A4 size\n\n"
        "Select (0-7): ",
        1, 7);
    if (m == ESC) return false;
    c.scheme = m <= 4 ? Scheme::Pens : Scheme::Mono;
    if (m >= 5) std::cout << "Make sure Page Protection is enabled on your LaserJet\n\n";
  } else {
    c.driver = "HP7585";
    m = ask_digit(
        "Select large plotter media size:\n"
        "--------------------------------\n"
        "1 ... A size\n"
        "2 ... B size\n"
        "3 ... A4 size\n"
        "4 ... A3 size\n"
        "5 ... A2 size\n"
        "6 ... C size\n"
        "7 ... D size\n"
        "8 ... E size\n\n"
        "Select (1-8): ",
        1, 8);
    if (m == ESC) return false;
    c.scheme = Scheme::Pens;
  }
  c.mode = m + 15;
  c.vector = true;
  return true;
}

bool choose_x24(Choice& c) {
  c.driver = "X24";
  // This question has always waited silently for a valid key.
  int m = ask_digit(
      "Select the Proprinter X24 mode:\n"
      "-------------------------------\n"
      "1 ... 180x180 dpi narrow carriage\n"
      "2 ... 360x180 dpi narrow carriage\n"
      "3 ... 180x180 dpi wide carriage\n"
      "4 ... 360x180 dpi wide carriage\n\n"
      "Select (1-4): ",
      1, 4, false);
  if (m == ESC) return false;
  static constexpr std::array<int, 5> BASE{0, 16, 17, 2, 3};
  c.mode = BASE[m];
  return true;
}

bool choose_postscript(Choice& c) {
  c.driver = "PSBGI";
  int m = ask_digit(
      "Select the Postscript mode:\n"
      "---------------------------\n"
      "1 ... Decipoint 2 colour letter size\n"
      "2 ... Decipoint 16 grayscale letter size\n\n"
      "3 ... Decipoint 2 colour A4 size\n"
      "4 ... Decipoint 16 grayscale A4 size\n\n"
      "Select (1-4): ",
      1, 4);
  if (m == ESC) return false;
  c.mode = m + 15;
  c.scheme = m % 2 == 0 ? Scheme::Grayscale : Scheme::Mono;
  c.vector = true;
  return true;
}

// The three asked colours (or pens) of a scheme; false for Esc.
bool ask_colours(Scheme scheme, std::array<std::int16_t, 5>& colours) {
  const bool pens = scheme == Scheme::Pens;
  switch (scheme) {
    case Scheme::Epson:
      std::cout << "Epson printer colours:\n"
                   "0 White, 1 Red, 2 Blue, 3 Magenta, 4 Yellow, 5 Orange, 6 Green, 7 Black\n\n";
      break;
    case Scheme::DeskJet:
      std::cout << "HP DeskJet printer colours:\n"
                   "0 White, 1 Cyan, 2 Magenta, 3 Blue, 4 Yellow, 5 Green, 6 Red, 7 Black\n\n";
      break;
    case Scheme::PaintJet:
      std::cout << "HP PaintJet printer colours:\n"
                   "0 Black, 1 Red, 2 Green, 3 Yellow, 4 Blue, 5 Magenta, 6 Cyan, 7 White\n\n";
      break;
    default:
      break;
  }
  static constexpr std::array<const char*, 3> COLOUR_QUESTIONS{
      "Choose the first graphics colour: ", "\nChoose the second graphics colour: ",
      "\nChoose the text colour: "};
  static constexpr std::array<const char*, 3> PEN_QUESTIONS{
      "Choose the first graphics pen: ", "\nChoose the second graphics pen: ",
      "\nChoose the text pen: "};
  const std::string accepted = pens ? digits(1, 3) : digits(0, 7);
  for (std::size_t i = 0; i < 3; ++i) {
    std::cout << (pens ? PEN_QUESTIONS : COLOUR_QUESTIONS)[i] << std::flush;
    int c = read_key_of(accepted, true);
    if (c == ESC) {
      std::cout << "\n\n" << std::flush;
      return false;
    }
    colours[i + 1] = static_cast<std::int16_t>(c - '0');
  }
  std::cout << '\n';
  if (pens) std::cout << "Pens 1-3 will be used\n\n";
  std::cout << std::flush;
  return true;
}

// The five colour values of a scheme; the asked ones are filled in later.
std::array<std::int16_t, 5> scheme_colours(Scheme scheme) {
  switch (scheme) {
    case Scheme::Mono: return {0, 1, 1, 1, 1};
    case Scheme::Epson: return {0, 0, 0, 0, 2};
    case Scheme::DeskJet: return {0, 0, 0, 0, 3};
    case Scheme::PaintJet: return {15, 0, 0, 0, 4};
    case Scheme::Pens: return {0, 0, 0, 0, 1};
    case Scheme::Grayscale: return {0, 12, 15, 15, 12};
  }
  return {0, 1, 1, 1, 1};
}

bool scheme_asks(Scheme scheme) { return scheme != Scheme::Mono && scheme != Scheme::Grayscale; }

// Empties the file, or makes sure the device is there; device names other
// than the console are accepted as the driver's output too.
bool create_output_file(const std::string& name) {
  DeviceName d = classify_device(name);
  switch (d.kind) {
    case DeviceKind::Null:
      return true;
    case DeviceKind::Console:
      return false;
    case DeviceKind::Printer:
    case DeviceKind::Serial: {
      // Opening a tty here could wait for its carrier; its presence will do.
      std::error_code ec;
      return std::filesystem::exists(d.path, ec);
    }
    case DeviceKind::File:
      break;
  }
  std::ofstream out(d.path, std::ios::out | std::ios::binary | std::ios::trunc);
  return out.is_open();
}

// Destination 5: the file name, asked until the file can be made. False
// for Esc.
bool ask_output_file(std::string& name) {
  std::string_view suggested = "VEREVI.PRN";
  for (;;) {
    name.clear();
    if (ask_file_name(name, "Output file name ", {}, con(), {}, suggested) != 0) return false;
    suggested = {};
    if (name.size() > PRINTERFN_CHARS) {
      std::cout << "File name too long (at most " << PRINTERFN_CHARS << " characters) ... "
                << std::flush;
      continue;
    }
    if (create_output_file(name)) return true;
    std::cout << "Invalid file name ... " << std::flush;
  }
}

int choose(Settings& s) {
  int key = ask_digit(
      "Select your printer:\n"
      "--------------------\n"
      "0 ... No printer\n"
      "1 ... Epson/IBM Proprinter 9 pin & compatibles\n"
      "2 ... Epson 24 pin & compatibles\n"
      "3 ... HP LaserJet/DeskJet & compatibles\n"
      "4 ... HP PaintJet\n"
      "5 ... HP ThinkJet (HP mode)\n"
      "6 ... HPGL pen plotter & LaserJet III HPGL/2 mode\n"
      "7 ... IBM X24 Proprinter (AGM off) & compatibles\n"
      "8 ... Postscript\n\n"
      "Select (0 to 8): ",
      0, 8);
  if (key == ESC) return 1;

  // Nothing of an earlier choice survives a new one; every way out below
  // but the last leaves the defaults.
  clear_printer_options(s);
  Choice c;
  bool chosen = false;
  switch (key) {
    case 1: chosen = choose_epson9(c); break;
    case 2: chosen = choose_epson24(c); break;
    case 3: chosen = choose_hp(c); break;
    case 4: chosen = choose_paintjet(c); break;
    case 5: chosen = choose_thinkjet(c); break;
    case 6: chosen = choose_plotter(c); break;
    case 7: chosen = choose_x24(c); break;
    case 8: chosen = choose_postscript(c); break;
    default: break;  // 0: no printer
  }
  if (!chosen) return -1;

  std::array<std::int16_t, 5> colours = scheme_colours(c.scheme);
  if (scheme_asks(c.scheme) && !ask_colours(c.scheme, colours)) return -1;

  int dest = ask_digit(
      "You may route the driver output to a parallel port, a serial port, or a\n"
      "binary file.  If you select serial port output, we assume you've already\n"
      "set the desired port's communications parameters (probably with DOS MODE)\n"
      "to match those of your serial printer.\n\n"
      "Select output destination:\n"
      "--------------------------\n"
      "1 ... LPT1\n"
      "2 ... LPT2\n"
      "3 ... COM1\n"
      "4 ... COM2\n"
      "5 ... Binary file\n\n"
      "Select (1-5): ",
      1, 5);
  if (dest == ESC) return -1;
  static constexpr std::array<int, 6> OFFSET{0, 0, 32, 8, 40, 0};
  std::string file;
  if (dest == 5) {
    if (!ask_output_file(file)) return -1;
    std::cout << '\n' << std::flush;
  }

  s.printer = c.driver;
  s.printer_mode = static_cast<std::int16_t>(c.mode + OFFSET[dest]);
  s.colours = colours;
  s.vector_output = c.vector ? 1 : 0;
  if (dest == 5) {
    s.printerfn = file;
    s.printerfn_set = 1;
  }
  return 0;
}

}  // namespace

int read_digit(int lowest, int highest) {
  int c = read_key_of(digits(lowest, highest), true);
  return c == ESC ? ESC : c - '0';
}

int ask_printer(Settings& s) {
  con().clrscr();
  return choose(s);
}

}  // namespace zel
