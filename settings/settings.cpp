#include "settings/settings.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string_view>

#include "platform/exit.h"
#include "platform/files.h"
#include "ui/console_helpers.h"
#include "ui/key_value_lines.h"
#include "ui/manipulators.h"
#include "ui/text_scanner.h"

namespace zel {

Settings* settings = nullptr;

namespace {


// The longest value each text key takes, its line end counted.
constexpr std::size_t VIDEO_MODE_VALUE = 81;
constexpr std::size_t PRINTER_VALUE = 81;
constexpr std::size_t COLOURS_VALUE = 81;
constexpr std::size_t PRINTERFN_VALUE = 80;
constexpr std::size_t PCX_VALUE = 80;

void apply_line(Settings& s, std::string_view key, std::string_view value, std::size_t value_len) {
  TextScanner scan(value);
  if (key == "port") {
    scan.integer(s.port, 16);
  } else if (key == "device") {
    // The whole value: a path may hold blanks.
    std::string_view v = value;
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    if (v.size() < DEVICE_SIZE) s.device = std::string(v);
  } else if (key == "line_delay") {
    std::string word;
    TextScanner again(value);
    if (again.word(word, 8) && word == "auto")
      s.line_delay_auto = true;
    else if (scan.integer(s.line_delay))
      s.line_delay_auto = false;
  } else if (key == "colour") {
    scan.integer(s.colour);
  } else if (key == "screen_saver") {
    scan.integer(s.screen_saver);
  } else if (key == "access_ad") {
    // Only the two records the calibration can name; others are ignored.
    unsigned channel = 0;
    if (!scan.integer(channel) || channel >= s.access_ad.size()) return;
    TextScanner again(value);
    again.skip_integer();
    again.integer(s.access_ad[channel]);
  } else if (key == "video_mode") {
    if (value_len <= VIDEO_MODE_VALUE) scan.word(s.video_mode, VIDEO_MODE_SIZE - 1);
  } else if (key == "spreadsheet") {
    scan.integer(s.spreadsheet);
  } else if (key == "write2disk_trickle") {
    scan.integer(s.write2disk_trickle);
  } else if (key == "write2disk_BP") {
    scan.integer(s.write2disk_BP);
  } else if (key == "PeriodState") {
    scan.integer(s.PeriodState);
  } else if (key == "MeasureChargerCurrent") {
    scan.integer(s.MeasureChargerCurrent);
  } else if (key == "ShutChargerOffDuringAD") {
    scan.integer(s.ShutChargerOffDuringAD);
  } else if (key == "IRQ") {
    for (auto& irq : s.IRQ) scan.integer(irq);
  } else if (key == "printer") {
    if (value_len > PRINTER_VALUE) return;
    scan.word(s.printer, PRINTER_SIZE - 1);
    TextScanner again(value);
    again.skip_word();
    again.integer(s.printer_mode);
    again.integer(s.vector_output);
  } else if (key == "colours") {
    if (value_len > COLOURS_VALUE) return;
    for (auto& c : s.colours) scan.integer(c);
  } else if (key == "printerfn") {
    if (value_len > PRINTERFN_VALUE) return;
    scan.word(s.printerfn, PRINTERFN_SIZE - 1);
    if (!s.printerfn.empty()) s.printerfn_set = 1;
  } else if (key == "pcx") {
    if (value_len > PCX_VALUE) return;
    scan.word(s.pcx, PCX_SIZE - 1);
    if (s.pcx.empty()) return;
    s.pcx_set = 1;
    TextScanner again(value);
    again.skip_word();
    again.integer(s.pcx_width);
    again.integer(s.pcx_height);
    again.integer(s.pcx_colours);
  }
}

void read_lines(Settings& s, std::istream& in) {
  for_each_key_value(in, [&s](const KeyValueLine& l) {
    // A line cut at the limit holds only the start of a longer value: the
    // text keys then skip it as too long.
    std::size_t value_len = l.cut ? std::string::npos : l.value.size() + (l.line_ended ? 1 : 0);
    apply_line(s, l.key, l.value, value_len);
  });
}

std::string settings_text(const Settings& s) {
  std::string t;
  char buf[256];
  auto line = [&](const char* format, auto... values) {
    std::snprintf(buf, sizeof buf, format, values...);
    t += buf;
  };
  t += "ZEL Initialization File\n";
  t += "\n[general options]\n";
  line("port=%x\n", static_cast<unsigned>(s.port));
  if (!s.device.empty()) t += "device=" + s.device + "\n";
  if (!s.line_delay_auto) line("line_delay=%u\n", static_cast<unsigned>(s.line_delay));
  line("colour=%d\n", s.colour);
  line("screen_saver=%d\n", s.screen_saver);
  for (std::size_t ch = 0; ch < s.access_ad.size(); ++ch)
    if (s.access_ad[ch] != -1) line("access_ad=%d %d\n", static_cast<int>(ch), s.access_ad[ch]);
  t += "\n[graph options]\n";
  t += "video_mode=" + s.video_mode + "\n";
  line("spreadsheet=%d\n", s.spreadsheet);
  line("write2disk_trickle=%d\n", s.write2disk_trickle);
  line("write2disk_BP=%d\n", s.write2disk_BP);
  t += "\n[battery test options]\n";
  line("PeriodState=%u\n", static_cast<unsigned>(s.PeriodState));
  line("MeasureChargerCurrent=%d\n", s.MeasureChargerCurrent);
  line("ShutChargerOffDuringAD=%d\n", s.ShutChargerOffDuringAD);
  line("IRQ=%d %d %d %d\n", s.IRQ[0], s.IRQ[1], s.IRQ[2], s.IRQ[3]);
  t += "\n[printer options]\n";
  if (!s.printer.empty()) {
    t += "printer=" + s.printer;
    line(" %d %d\n", s.printer_mode, s.vector_output);
  }
  line("colours=%d %d %d %d %d\n", s.colours[0], s.colours[1], s.colours[2], s.colours[3],
       s.colours[4]);
  if (s.printerfn_set) t += "printerfn=" + s.printerfn + "\n";
  if (s.pcx_set) {
    t += "pcx=" + s.pcx;
    line(" %u %u %d\n", static_cast<unsigned>(s.pcx_width), static_cast<unsigned>(s.pcx_height),
         s.pcx_colours);
  }
  return t;
}

// The program does not start after this, so the reason stays readable on
// the terminal too.
int invalid_line(const char* key) {
  std::string message = std::string("Invalid \"") + key + "\" line in " + SETTINGS_FILE + "\n";
  std::cout << message << std::flush;
  keep_for_terminal(message);
  return -2;
}

}  // namespace

void clear_printer_options(Settings& s) { static_cast<PrinterOptions&>(s) = PrinterOptions{}; }

int read_settings(Settings& s) {
  std::ifstream in;
  s.file_name = SETTINGS_FILE;
  if (!open_input(s.file_name, in)) {
    s.file_name = program_directory() + SETTINGS_FILE;
    if (!open_input(s.file_name, in)) {
      s.file_name.clear();
      set_colour_mode(s.colour != 0);
      return -1;
    }
  }
  // Keep the name the file really has, so that a rewrite replaces it.
  s.file_name = resolve_existing(s.file_name);
  read_lines(s, in);
  in.close();
  set_colour_mode(s.colour != 0);

  if (s.PeriodState == 0) return invalid_line("PeriodState");
  if (s.PeriodState > 20) {
    beep_warning();
    std::cout << "A \"PeriodState\" of " << s.PeriodState
              << "seconds is ridiculus.  But OK to continue.\n"
              << std::flush;
    hit_any_key(PauseMode::Arm);
  }
  if (s.MeasureChargerCurrent >= 1 && s.MeasureChargerCurrent <= 4) {
    std::cout << "A \"MeasureChargerCurrent\" of " << s.MeasureChargerCurrent
              << "seconds is ridiculus.  But OK to continue.\n"
              << std::flush;
    hit_any_key(PauseMode::Arm);
  }
  if (s.ShutChargerOffDuringAD != 0 && s.ShutChargerOffDuringAD != 1)
    return invalid_line("ShutChargerOffDuringAD");
  return 0;
}

void write_settings(Settings& s) {
  if (!s.changed) return;
  // An installed program's folder is only read (its ZEL.INI gives the
  // defaults): the changes go to the working folder.
  if (s.file_name.empty() ||
      (program_directory_installed() && split_path(s.file_name).dir == program_directory()))
    s.file_name = SETTINGS_FILE;
  if (!rewrite_file(s.file_name, settings_text(s), true)) {
    // Nothing lost: the old file stays, and `changed` asks for another try.
    std::cerr << "Unable to save the settings in " << s.file_name << ".\n" << std::flush;
    hit_any_key(PauseMode::Arm);
    return;
  }
  s.changed = false;
}

void record_access_ad(Settings& s, int first, int second) {
  if (s.access_ad[0] == first && s.access_ad[1] == second) return;
  s.access_ad[0] = static_cast<std::int16_t>(first);
  s.access_ad[1] = static_cast<std::int16_t>(second);
  s.changed = true;
  write_settings(s);
}

}  // namespace zel
