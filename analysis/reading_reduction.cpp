#include "analysis/results_reader.h"

#include <array>
#include <memory>
#include <ostream>

#include "analysis/results_text.h"
#include "analysis/spreadsheet_export.h"
#include "platform/exit.h"

namespace zel {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct Sums {
  std::int64_t time_sum = 0, time_count = 0;
  std::array<double, NUM_CHAN> volts{0, 0};
  std::array<std::int64_t, NUM_CHAN> count{0, 0};
};

void make_point(ResultsData& r, Sums& s, SpreadsheetExport* sheet) {
  std::size_t i = r.num_plot_points;
  if (i >= static_cast<std::size_t>(NUMBERRECORDS))
    internal_error("num_plot_points <= NUMBERRECORDS", "DATAFILE", __LINE__);
  auto time = static_cast<std::int32_t>(s.time_sum / s.time_count);
  for (std::size_t c = 0; c < NUM_CHAN; ++c) {
    PlotPoint& p = r.channels[c].points[i];
    p.time = time;
    if (s.count[c] != 0)
      p.voltage = static_cast<float>(s.volts[c] / static_cast<double>(s.count[c]));
    else
      p.voltage = i > 0 ? r.channels[c].points[i - 1].voltage : -1.0f;
    s.volts[c] = 0;
    s.count[c] = 0;
  }
  s.time_sum = s.time_count = 0;
  if (sheet) sheet->row(r, i);
  ++r.num_plot_points;
}

// Adds one reading line's voltages; false when the line holds fewer values
// than the file has channels.
bool add_reading(ResultsData& r, std::string_view text, std::int32_t t, Sums& s) {
  std::size_t p = 0;
  for (std::size_t c = 0; c < NUM_CHAN; ++c) {
    const ChannelBlock& b = r.channels[c];
    if (!b.present) continue;
    while (p < text.size() && !is_digit(text[p])) ++p;
    while (p < text.size() && text[p] != ' ') ++p;
    if (p >= text.size()) return false;
    // Outside the channel's own range the value would be dropped: not read.
    if (t < b.range_start || t > b.range_end) continue;
    float v = 0;
    if (reading_value(text.substr(p), v) && v != -1.0f) {
      s.volts[c] += v;
      ++s.count[c];
    }
  }
  return true;
}

}  // namespace

int reduce_readings(ResultsData& r) {
  std::int64_t bin = (r.readings_in_range + NUMBERRECORDS - 1) / NUMBERRECORDS;
  if (bin < 1) bin = 1;
  std::unique_ptr<SpreadsheetExport> sheet;
  if (r.spreadsheet) {
    std::string name = spreadsheet_name(r.file_name);
    sheet = SpreadsheetExport::open(name);
    if (!sheet) {
      r.err() << "Output file \"" << name << "\" is unopenable.\n"
              << "Try again without writing to spreadsheet file option.\n" << std::flush;
      return READ_REPORTED;
    }
    r.out() << "\nResults being written to \"" << name << "\".\n";
  }

  ResultsLine line;
  const bool found = r.file.skip_to_test_start([&](std::string_view text) {
    if (sheet && !text.empty()) sheet->quoted(text);
  });
  if (!found) {
    r.err() << "\n*ERROR* \"*battery_test\" not found.\n" << std::flush;
    return READ_REPORTED;
  }
  r.out() << "\nProcessing the test results " << std::flush;
  if (sheet) sheet->column_heading(r);

  ProgressDots dots(r.out());
  Sums sums;
  r.num_plot_points = 0;
  std::int64_t processed = 0;
  while (processed < r.readings_in_range) {
    if (!r.file.next(line)) {
      r.err() << "\n*ERROR* Ran out of data lines!!!" << std::flush;
      return READ_REPORTED;
    }
    dots.line();
    if (line.raw_size() < 2) continue;
    if (line.text[0] == '*') {
      if (line.text.starts_with("*battery_test")) {
        r.err() << "\n*ERROR* Reached end of data before finished reading." << std::flush;
        return READ_REPORTED;
      }
      continue;
    }
    std::int32_t t = 0;
    if (!reading_time(line.text, t) || t < r.range_start) continue;
    sums.time_sum += t;
    ++sums.time_count;
    if (!add_reading(r, line.text, t, sums)) return READ_CORRUPT;
    ++processed;
    if (processed % bin == 0) make_point(r, sums, sheet.get());
  }
  if (sheet) sheet->tail(r.file);
  r.out() << '\n' << std::flush;
  return READ_GO_ON;
}

}  // namespace zel
