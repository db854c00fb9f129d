#include "analysis/results_report.h"

#include <iostream>
#include <memory>
#include <ostream>
#include <string>

#include "analysis/report_device.h"
#include "analysis/results_text.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "ui/console_helpers.h"
#include "ui/field_entry.h"

namespace zel {

namespace {

constexpr char OHM_SIGN = '\xEA';  // code page 437
constexpr char FORM_FEED = '\f';
constexpr int ESC_KEY = 27;

// "!R!F!R!" and 79 more file-name positions: at most 80 characters.
std::string device_template() { return "!R!F!R!" + std::string(79, 'F'); }

std::string right_aligned(const std::string& s, std::size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

int lower_key(Key k) {
  int c = key_char(k);
  return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

void free_cycles(ResultsData& r) {
  for (ChannelBlock& b : r.channels) std::vector<ParsedCycle>().swap(b.cycles);
}

void automatic_table(const ResultsData& r, std::ostream& out) {
  out << "Unable to find cycle summary -- automatic extraction:";
  for (std::size_t c = 0; c < NUM_CHAN; ++c) {
    out << "\nChannel " << channel_name(c) << "\n"
        << " cycle|   Discharge   |   Charge      |\n"
        << "  num.|   Capacity    |   Capacity    |\n";
    for (const ParsedCycle& cycle : r.channels[c].cycles)
      out << right_aligned(std::to_string(cycle.number), 5) << " |"
          << right_aligned(fixed_text(cycle.discharge_capacity, 1), 10) << " mAh |"
          << right_aligned(fixed_text(cycle.charge_capacity, 1), 10) << " mAh |\n";
  }
}

}  // namespace

void list_test_parameters(const ResultsData& r, std::ostream& out) {
  out << " Test date/time: " << r.test_date << '\n'
      << " Serial Number:  " << r.serial_number << '\n'
      << " Model:          " << r.model << '\n'
      << " Filename:       " << r.file_name << '\n';
  for (std::size_t c = 0; c < NUM_CHAN; ++c) {
    const ChannelBlock& b = r.channels[c];
    if (!b.present || !(r.selection == 2 || r.selection == c)) continue;
    out << " Channel " << channel_name(c) << ":\n";
    if (b.combined != NEITHER)
      out << "   This channel is combined with channel " << channel_name(b.combined) << ".\n";
    out << "   Cut off voltage: " << fixed_text(b.cutoff, 2) << "V/cell\n";
    if (b.cc_load > 0) out << "   Constant current load: " << fixed_text(b.cc_load, 1) << "mA\n";
    if (b.r_load > 0) out << "   Resistive load: " << fixed_text(b.r_load, 2) << OHM_SIGN << '\n';
    out << "   Battery Profile filename: " << b.profile_name << '\n'
        << "   Charge type: " << b.charge_type << '\n';
    // The writer puts a blank before the comment, so an empty one is a blank.
    if (!blank(b.profile_comment)) out << "   B.P. comment: " << b.profile_comment << '\n';
  }
  if (console_of(out)) return;
  bool first = true;
  for (std::size_t k = 0; k < NUM_ADDITIONAL; ++k) {
    const AdditionalChannelInfo& a = r.additional[k];
    if (a.name.empty()) continue;
    if (first) out << "\nAdditional Channels:\n";
    first = false;
    out << "   Column number: " << k + 1 << ": " << ((a.code & EXTERNAL_SENSOR) ? "external " : "")
        << a.name << ", channel : " << channel_name(additional_unit_channel(r, a)) << ".\n";
  }
}

void write_cycle_summary(ResultsData& r, std::string_view current_line, std::ostream& out,
                         bool printing) {
  if (!current_line.starts_with("*cycle_start")) {
    automatic_table(r, out);
    return;
  }
  if (printing) out << '\n';
  ResultsLine line;
  while (r.file.next(line)) {
    if (line.text.starts_with("*cycle_end")) break;
    out << line.text;
    if (line.ended) out << '\n';
  }
}

int print_report(ResultsData& r, std::string_view current_line) {
  r.out() << "\nDo you want the test parameters and results sent to a printer (y/N)? " << std::flush;
  int key = lower_key(next_key());
  if (key == ESC_KEY) {
    free_cycles(r);
    return 1;
  }
  std::unique_ptr<std::ostream> report;
  std::string device;
  bool printing = false;
  if (key == 'y') {
    r.out() << "\nEnter an output device (com1, lpt1, file, etc): " << std::flush;
    int entered = edit_field(device, device_template(), "lpt1");
    r.out() << '\n';
    if (entered == 0) {
      report = open_report_device(device, r.file_name);
      if (!report) {
        r.err() << "\nCouldn't access the printer." << std::flush;
      } else {
        *report << "\n\n\n\n\n";
        list_test_parameters(r, *report);
        printing = report->good();
      }
    }
  }
  // Without a device the report is made all the same and goes nowhere.
  if (!report) report = open_output("nul");
  write_cycle_summary(r, current_line, *report, printing);
  if (printing) {
    if (is_console_device(device)) {
      report->flush();
      hit_any_key(PauseMode::Now);
    } else {
      *report << FORM_FEED;
    }
  }
  report.reset();
  free_cycles(r);
  return 0;
}

}  // namespace zel
