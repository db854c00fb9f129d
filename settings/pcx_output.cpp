#include "settings/pcx_output.h"

#include <array>
#include <cstdio>
#include <iostream>
#include <string_view>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "ui/console_helpers.h"
#include "ui/field_entry.h"
#include "ui/file_names.h"

namespace zel {

namespace {

constexpr int ESC = 27;

// ZEL.INI is read 80 characters a line: the pcx line, its numbers
// included, has to fit or it comes back cut short.
constexpr std::string_view PCX_KEY = "pcx=";

// A picture size, asked until it fits and is not 0. False for Esc.
bool ask_size(const char* prompt, std::uint16_t& target, std::uint16_t suggested) {
  for (;;) {
    con() << prompt << std::flush;
    std::uint16_t size = 0;
    if (enter_unsigned_default(size, suggested) != 0) return false;
    std::cout << '\n' << std::flush;
    // Too big for the field, or a page of no pixels: asked again.
    if (entry_fitted() && size != 0) {
      target = size;
      return true;
    }
    std::cout << "Invalid response, try again!\n" << std::flush;
  }
}

// The longest file name whose pcx line still fits.
std::size_t pcx_name_chars(const PrinterOptions& p) {
  char tail[40];
  int n = std::snprintf(tail, sizeof tail, " %u %u %d", static_cast<unsigned>(p.pcx_width),
                        static_cast<unsigned>(p.pcx_height), p.pcx_colours);
  return SETTINGS_LINE_CHARS - PCX_KEY.size() - static_cast<std::size_t>(n);
}

bool ask_pcx_name(PrinterOptions& p) {
  const std::size_t limit = pcx_name_chars(p);
  std::string_view suggested = "ZEL.PCX";
  for (;;) {
    std::string name;
    if (ask_file_name(name, "PCX output file name: ", {}, con(), {}, suggested) != 0) return false;
    suggested = {};
    if (name.size() <= limit) {
      p.pcx = name;
      return true;
    }
    std::cout << "File name too long (at most " << limit << " characters) ... " << std::flush;
  }
}

// One graph colour, asked until it is in the page's colours. False for Esc.
bool ask_colour(std::string_view question, std::int16_t& target, int highest) {
  for (;;) {
    std::cout << question << std::flush;
    std::int16_t value = -1;
    if (enter_int(value) != 0) return false;
    if (value >= 0 && value <= highest) {
      target = value;
      return true;
    }
    beep_error();
    if (question.front() != '\n') std::cout << '\n';
  }
}

// One pass of the questions; 0 accepted, 1 Esc at the width, -1 Esc later,
// 2 the user wants to answer again.
int one_pass(PrinterOptions& p) {
  if (!ask_size("\nPCX X size (suggest 640): ", p.pcx_width, 640)) return 1;
  // Graph output is now the PCX picture: no printer, plotter or print file
  // of an earlier choice stays behind.
  p.printer = "BITMAP";
  p.printer_mode = 0;
  p.pcx_set = 1;
  p.vector_output = 0;
  p.printerfn_set = 0;
  p.printerfn.clear();
  if (!ask_size("PCX Y size (suggest 480): ", p.pcx_height, 480)) return -1;

  con() << "Number of colours (2, 16, or 256): " << std::flush;
  std::uint16_t colours = 0;
  if (enter_unsigned(colours) != 0) return -1;
  std::cout << '\n' << std::flush;
  p.pcx_colours = colours == 2 || colours == 256 ? static_cast<std::int16_t>(colours) : 16;

  if (!ask_pcx_name(p)) return -1;

  char line[160];
  std::snprintf(line, sizeof line, "\nPCX image will be %u x %u x %d colours\n",
                static_cast<unsigned>(p.pcx_width), static_cast<unsigned>(p.pcx_height),
                p.pcx_colours);
  std::cout << line << "Output will go to " << utf8_to_cp437(p.pcx) << "\n"
            << "OK? (Y or N): " << std::flush;
  int key = key_char(next_key());
  if (key == ESC) return -1;
  if (key >= 32 && key < 127) std::cout << static_cast<char>(key);
  std::cout << "\n\n" << std::flush;
  return key == 'N' || key == 'n' ? 2 : 0;
}

}  // namespace

int ask_pcx_output(Settings& s) {
  clear_screen(ClearMode::Page);
  std::cout << "PCX File Output:\n"
            << "----------------" << std::flush;

  // Answers are stored only once the picture is confirmed: a rejected pass
  // or an Esc at the width leaves the settings as they were.
  PrinterOptions p = s;
  int r;
  while ((r = one_pass(p)) == 2) {
  }
  if (r == 1) return 1;
  if (r == -1) {
    clear_printer_options(s);
    return -1;
  }

  if (p.pcx_colours == 2) {
    p.colours = {1, 0, 0, 0, 0};
  } else {
    std::cout << "PCX colours:\n"
                 " 0 Black,        1 Blue,        2 Dark Green,  3 Red,        4 Magenta,\n"
                 " 5 Brown,        6 Grey,        7 Black,       8 Blue,       9 Green,\n"
                 "10 Light green, 11 Light cyan, 12 Light red,  13 Light magenta,\n"
                 "14 Yellow, 15 White\n"
              << '\n';
    p.colours = {15, 0, 0, 0, 1};
    // The list names 16 colours; a 256-colour page takes its other numbers too.
    const int highest = p.pcx_colours - 1;
    static constexpr std::array<std::string_view, 3> QUESTIONS{
        "Choose the first graphics colour: ", "\nChoose the second graphics colour: ",
        "\nChoose the text colour: "};
    for (std::size_t i = 0; i < QUESTIONS.size(); ++i) {
      if (!ask_colour(QUESTIONS[i], p.colours[i + 1], highest)) {
        clear_printer_options(s);
        return -1;
      }
    }
    std::cout << '\n' << std::flush;
  }
  static_cast<PrinterOptions&>(s) = p;
  return 0;
}

}  // namespace zel
