// The command line: zel [options] [results-file].
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/capacity_trend.h"
#include "analysis/graph_plot_command.h"

namespace zel {

struct CommandLine {
  bool help = false;
  bool version = false;
  std::string keys_file;             // --keys: the key script
  std::optional<double> speed;       // --speed: simulated clock, 0 as fast as possible
  std::string dump_screen;           // --dump-screen: the last screen, as text
  std::string device;                // --device: "sim" or a device path, for this run
  std::string scenario;              // --scenario: the simulated unit's scenario
  bool report = false;               // --report: the results file's report to standard output
  std::string csv;                   // --csv: its readings as CSV into this file, "-" stdout
  PlotRequest plot;                  // --plot OUT (or --show) and its choices
  std::string plot_choice;           // the first of --size ... --x given
  std::string curve_choice;          // the first of --channel ... --x given
  bool trend = false;                // --trend: the capacity trend of the files
  TrendRequest trend_request;        // its --threshold, --rated, --by
  std::string trend_choice;          // the first of those given
  std::string sim_trace;             // --sim-trace: a CSV of what the simulated unit did
  std::optional<std::string> results_file;  // the first results file named
  std::vector<std::string> results_files;  // all of them
};

// The arguments after the program name. Returns an error text, or empty.
std::string parse_command_line(const std::vector<std::string>& args, CommandLine& out);

// The --help text, built from the option table.
std::string usage_text();

}  // namespace zel
