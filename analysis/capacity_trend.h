// A battery's life across its tests: `zel --trend FILE...` reads every
// results file and gives, per battery, one row per test and cycle (the
// discharge capacity in mAh and in % of the rating, its energy and mean
// voltage, the charge put in before it and the efficiency, PASS or FAIL
// against a threshold), as a table, as CSV, or as a graph of the capacity
// against the date or the cycle count with a fitted trend and where it
// crosses the threshold.
//
// A battery is the test's description; else its profile's file name; else
// the results file. A test of two packs (both channels) gives each channel
// a battery of its own. Each file is read in one pass after its header, and
// only the rows are kept, so the memory does not grow with the readings.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "analysis/graph_plot_command.h"

namespace zel {

constexpr double DEFAULT_THRESHOLD = 80.0;

struct TrendRequest {
  double threshold = DEFAULT_THRESHOLD;  // PASS from this % of the rating
  std::optional<double> rated;           // mAh, for files without a profile copy
  bool by_cycle = false;                 // the graph against the cycle count
  std::string csv;                       // the rows as CSV into this ("-": `out`)
  PlotRequest plot;                      // out, size, title, show
};

struct TrendRow {
  std::size_t battery = 0;  // index into TrendTable::batteries
  std::string file;
  std::string test_date;  // "YYYY/MM/DD HH:MM:SS", as the file has it
  double day = 0;         // the discharge's start (calendar.h); NaN without a date
  std::size_t channel = 0;
  std::uint16_t cycle = 0;   // of the test
  std::uint32_t life = 0;    // of the battery: its cycles counted in date order
  std::optional<double> capacity;  // mAh, as the discharge's record says
  bool complete = false;           // the discharge reached the cutoff
  std::optional<double> rated;     // mAh
  std::optional<double> percent;   // of rated
  std::optional<double> energy;    // Wh
  std::optional<double> mean_volts;
  std::optional<double> charged;     // mAh put in before the discharge
  std::optional<double> efficiency;  // %
  std::string result;  // "PASS", "FAIL", "cut short", or "" without a rating
};

// A straight line through a battery's per cent against the date (days) or
// the cycle count, and where it reaches the threshold.
struct TrendFit {
  bool fitted = false;
  double slope = 0, intercept = 0;  // % per day or per cycle; % at x = 0
  std::optional<double> crossing;   // x where it falls to the threshold
  double last = 0;                  // the last x it was fitted to
};

struct TrendTable {
  std::vector<std::string> batteries;  // CP437, in the order first met
  std::vector<TrendRow> rows;          // by battery, then by date
  std::vector<TrendFit> fits;          // per battery
  // Per battery: the trend takes only its discharges after a charge. The
  // first discharge of a test starts from whatever charge the pack came
  // with; it counts only for a battery that has no other.
  std::vector<bool> charged_only;
  int left_out = 0;
};

// Whether a row is one the battery's trend (its fit and graph) takes: a
// whole discharge with a rating, and after a charge where the battery has
// such discharges.
bool in_trend(const TrendTable& t, const TrendRow& row);

// Reads the files (those that cannot be read are named on `err` and left
// out; so is a missing rating).
TrendTable read_trend(const std::vector<std::string>& files, const TrendRequest& q, std::ostream& err);

// The outputs: the table on `out` (unless the CSV goes there), the CSV,
// the graph. Exit status 0, or 1 when a file was left out or an output
// could not be written.
int trend_command(const std::vector<std::string>& files, const TrendRequest& q, std::ostream& out,
                  std::ostream& err, const std::function<void()>& before_show = {});

void write_trend_table(const TrendTable& t, const TrendRequest& q, std::ostream& out);
void write_trend_csv(const TrendTable& t, std::ostream& out);

}  // namespace zel
