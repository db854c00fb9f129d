#include "settings/setup_menu.h"

#include <cctype>
#include <cstdio>
#include <initializer_list>
#include <iostream>
#include <limits>
#include <string>
#include <string_view>

#include "link/line_protocol.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/exit.h"
#include "platform/keyboard.h"
#include "settings/pcx_output.h"
#include "settings/printer_selection.h"
#include "settings/serial_port_selection.h"
#include "ui/console_helpers.h"
#include "ui/field_entry.h"
#include "ui/manipulators.h"

namespace zel {

namespace {

constexpr int ESC = 27;

// The function-key box starts at column 49 and covers line C from there.
constexpr int BOX_COLUMN = 49;
// One blank is kept before it.
constexpr std::size_t DEVICE_SHOWN = BOX_COLUMN - 2 - std::string_view("  C. Serial Port: ").size();

// A long device path keeps its end, where the names differ.
std::string shown_device(const std::string& device, std::size_t room = DEVICE_SHOWN) {
  if (device.size() <= room) return device;
  return "..." + device.substr(device.size() - (room - 3));
}

// Line C names the unit this run uses: a --device of the command line wins
// over the settings, and says so.
std::string shown_port(const Settings& s) {
  static constexpr std::string_view BY_OPTION = " (--device)";
  if (const std::string& d = device_override(); !d.empty())
    return shown_device(d, DEVICE_SHOWN - BY_OPTION.size()) + std::string(BY_OPTION);
  if (!s.device.empty()) return shown_device(s.device);
  char hex[8];
  std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(s.port));
  return hex;
}

void heading(const char* text) { con() << in_colour(9) << text << in_colour(7); }

const char* yes_no(std::int16_t flag) { return flag ? "Yes" : "No"; }

void draw_menu(const Settings& s) {
  clear_screen(ClearMode::Page);
  ConsoleStream& c = con();
  heading("\nGeneral Options:\n");
  c << option_key('A') << "Colour/Black and White: " << (s.colour ? "Colour" : "Black and White")
    << '\n';
  c << option_key('B') << "Screen saver: ";
  if (s.screen_saver == 0)
    c << "none";
  else
    c << s.screen_saver << " minutes";
  c << '\n';
  c << option_key('C') << "Serial Port: " << shown_port(s) << '\n';
  heading("\nGraphing Options:\n");
  c << option_key('D') << "Display mode: "
    << (s.video_mode.empty() ? std::string("Autodetect") : s.video_mode) << '\n';
  c << option_key('E') << "Graph output: " << (s.spreadsheet ? "Spreadsheet" : "Screen") << '\n';
  heading("\nBattery Test Options:\n");
  c << option_key('F') << "Write to disk during trickle charge: " << yes_no(s.write2disk_trickle)
    << '\n';
  c << option_key('G') << "Write Battery Profile to results file: " << yes_no(s.write2disk_BP)
    << '\n';
  heading("\nPrinter Options:\n");
  c << option_key('H') << "Printer: " << (s.printer.empty() ? std::string("none") : s.printer)
    << '\n';
  c << option_key('I') << "PCX Output: " << (s.pcx_set ? utf8_to_cp437(s.pcx) : std::string("none"))
    << '\n';
  c << in_colour(2) << "\nSelect an option to change, Esc quits (without saving to disk): "
    << in_colour(13) << std::flush;
  int x = c.where_x(), y = c.where_y();
  c << set_xy(BOX_COLUMN, 4) << "Function Key Menu";
  c << set_xy(BOX_COLUMN, 5) << " F1 - Help";
  c << set_xy(BOX_COLUMN, 6) << " F4 - Save to disk";
  c << in_colour(7) << set_xy(x, y) << std::flush;
}

// A numbered sub-menu, drawn until a listed digit or Esc: the entry's
// number, or 0 for Esc.
int sub_menu(std::string_view text, std::initializer_list<const char*> entries) {
  for (;;) {
    clear_screen(ClearMode::Page);
    con() << text;
    int n = 0;
    for (const char* e : entries) con() << option_key('1' + n++) << e;
    con() << "\nSelect: " << std::flush;
    int c = read_menu_key();
    if (c == ESC) return 0;
    if (c >= '1' && c < '1' + n) return c - '0';
  }
}

// A yes/no option; false for Esc.
bool ask_flag(std::int16_t& flag) {
  int answer = ask_yes_no('n');
  if (answer == ESC) return false;
  flag = answer == 'y' ? 1 : 0;
  return true;
}

// False when the answer does not fit the field and is asked again.
bool ask_screen_saver(Settings& s) {
  con() << "Screen saver:\n\n"
           "After this amount of time during a battery test the screen\n"
           "saver comes on.  The test goes on while the saver shows a single\n"
           "moving line with the times, voltages and capacities; any key\n"
           "brings the test screen back.  0 means never.\n\n"
           "Enter a new screen saver time in minutes "
        << std::flush;
  std::uint16_t minutes = 0;
  if (enter_unsigned(minutes) != 0) return true;
  // The field holds what a signed 16-bit number does.
  if (!entry_fitted() || minutes > static_cast<unsigned>(std::numeric_limits<std::int16_t>::max()))
    return false;
  s.screen_saver = static_cast<std::int16_t>(minutes);
  s.changed = true;
  return true;
}

void change_screen_saver(Settings& s) {
  for (bool again = false;; again = true) {
    clear_screen(ClearMode::Page);
    if (again) con() << "Invalid response, try again!\n";
    if (ask_screen_saver(s)) return;
  }
}

void change_trickle(Settings& s) {
  clear_screen(ClearMode::Page);
  con() << "\nWrite to Disk During Trickle Charge\n\n"
           "When all the batteries are on trickle charge, the program can stop\n"
           "saving the battery voltages to disk, to save disk space.\n\n"
           "Do you want the voltages written to disk during the trickle charge\n"
           "  (i.e. after the battery test completes -- y/N)? "
        << std::flush;
  if (ask_flag(s.write2disk_trickle)) s.changed = true;
}

void change_write_profile(Settings& s) {
  clear_screen(ClearMode::Page);
  con() << "\nWrite Battery Profile to Disk\n\n"
           "The whole battery profile can be stored with the test results, as a\n"
           "record of the exact set-up of the test.  It is then read with a text\n"
           "editor.  The default is not to store it.\n\n"
           "Do you want the battery profile stored with the battery test results (y/N) "
        << std::flush;
  if (ask_flag(s.write2disk_BP)) s.changed = true;
}

// The result of the printer and PCX dialogs.
void take_printer_result(Settings& s, int result) {
  switch (result) {
    case 0:
      s.changed = true;
      break;
    case 1:
      break;
    case -1:
      s.printer.clear();
      s.changed = true;
      break;
    default:
      internal_error("0", "INI", __LINE__);
  }
}

void run_option(Settings& s, int key) {
  switch (key) {
    case 'A':
      if (int n = sub_menu("\nDisplay:\n\n", {"Black and White\n", "Colour\n"})) {
        s.colour = n == 2 ? 1 : 0;
        set_colour_mode(s.colour != 0);
        s.changed = true;
      }
      break;
    case 'B':
      change_screen_saver(s);
      break;
    case 'C':
      ask_serial_port(s);
      break;
    case 'D':
      if (int n = sub_menu("\nDisplay Mode:\n\n"
                           "You can explicitly set the video graphics mode for the graphing "
                           "option.\n"
                           "Unless you are having problems with graphics,\n"
                           "you should choose \"Autodetect\"\n\n",
                           {"Autodetect\n", "cga\n", "ega\n"})) {
        static constexpr const char* MODES[] = {"", "", "cga", "ega"};
        s.video_mode = MODES[n];
        s.changed = true;
      }
      break;
    case 'E':
      if (int n = sub_menu("\nGraph Output:\n\n"
                           "You can have the graphing program write the data to a spreadsheet\n"
                           "importable file.  Use this option if you want to do\n"
                           "additional processing on the data or have more control over the\n"
                           "appearance of the discharge curve.\n\n",
                           {"Normal Screen Display\n", "Write Spreadsheet File\n"})) {
        s.spreadsheet = n == 2 ? 1 : 0;
        s.changed = true;
        if (n == 2) {
          con() << "\nNote, the output file will have the same filename as your\n"
                   "test results, but will have a file suffix of \".PRN\".\n"
                << std::flush;
          hit_any_key(PauseMode::Arm);
        }
      }
      break;
    case 'F':
      change_trickle(s);
      break;
    case 'G':
      change_write_profile(s);
      break;
    case 'H':
      take_printer_result(s, ask_printer(s));
      break;
    case 'I':
      take_printer_result(s, ask_pcx_output(s));
      break;
    default:
      break;
  }
}

}  // namespace

void setup_menu(Settings& s) {
  // The Esc question is about this visit's changes; changes not yet saved
  // from before are still saved by F4 and still pending after Esc.
  const bool unsaved_before = s.changed;
  s.changed = false;
  for (;;) {
    draw_menu(s);
    Key k = next_key();
    int c = key_char(k);
    if (c == 0) {
      if (key_scan(k) == key_scan(keys::F1)) {
        clear_screen(ClearMode::Page);
        con() << "\n\n    HELP\n\n\n The initialization file " << SETTINGS_FILE
              << " contains setup information.\n"
              << std::flush;
        hit_any_key(PauseMode::Arm);
      } else if (key_scan(k) == key_scan(keys::F4)) {
        s.changed = s.changed || unsaved_before;
        write_settings(s);
        return;
      }
      continue;
    }
    c = std::toupper(c);
    if (c == ESC) {
      if (!s.changed) {
        s.changed = unsaved_before;
        return;
      }
      con() << in_colour(12)
            << "\nAre you sure you want to exit without saving to disk your changes? (y/N)"
            << in_colour(7) << std::flush;
      if (ask_yes_no('n') == 'y') return;
      continue;
    }
    run_option(s, c);
  }
}

}  // namespace zel
