// The command line of the zel-sim tool: which run, which pack.
//
//   zel-sim discharge --chem C --cells N --capacity MAH --current MA [--cutoff V]
//   zel-sim charge    --chem C --cells N --capacity MAH --current MA --hours H
//   zel-sim cv        --chem C --cells N --capacity MAH --volts V --limit MA --hours H
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "sim/battery/pack_run.h"

namespace zel::sim {

struct SimCommand {
  bool help = false;
  RunPlan run;
};

// Parses the arguments after the program name. A string is the reason
// they are wrong.
std::variant<SimCommand, std::string> parse_sim_command(const std::vector<std::string>& args);

// The text of --help.
std::string sim_usage();

}  // namespace zel::sim
