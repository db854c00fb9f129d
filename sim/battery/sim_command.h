// The command line of the zel-sim tool: which run, which pack.
//
//   zel-sim discharge --chem C --cells N --capacity MAH --current MA [--cutoff V]
//   zel-sim charge    --chem C --cells N --capacity MAH --current MA --hours H
//   zel-sim cv        --chem C --cells N --capacity MAH --volts V --limit MA --hours H
//   zel-sim age       --chem C --cells N --capacity MAH --cycles N [--depth F]
//
// Each may start from a pack's state file (--state FILE); age writes the
// cycled pack back to it.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "sim/battery/pack_run.h"

namespace zel::sim {

struct SimCommand {
  bool help = false;
  RunPlan run;  // the pack of every run, age's too
  // age: how many cycles, how deep, and where the state goes (empty: nowhere).
  bool age = false;
  int cycles = 0;
  double depth = 1;
  std::string state_file;
};

// Parses the arguments after the program name, reading a state file when
// one is named (a pack starting from it rests from the date it was saved
// until now). A string is the reason they are wrong.
std::variant<SimCommand, std::string> parse_sim_command(const std::vector<std::string>& args);

// The text of --help.
std::string sim_usage();

}  // namespace zel::sim
