// zel-sim: runs one simulated battery pack and writes its course as CSV.
// A plain command-line tool, apart from the program's screen.
#include <iostream>
#include <string>
#include <vector>

#include "platform/exit.h"
#include "sim/battery/pack_run.h"
#include "sim/battery/sim_command.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto parsed = zel::sim::parse_sim_command(args);
  if (const auto* error = std::get_if<std::string>(&parsed)) {
    std::cerr << "zel-sim: " << *error << "\nTry 'zel-sim --help'.\n";
    return zel::EXIT_USAGE;
  }
  const auto& cmd = std::get<zel::sim::SimCommand>(parsed);
  if (cmd.help) {
    std::cout << zel::sim::sim_usage();
    return 0;
  }
  zel::sim::RunResult result = zel::sim::run_pack(cmd.run);
  std::string out;
  out.reserve(result.rows.size() * 40 + 64);
  out += zel::sim::CSV_HEADER;
  out += '\n';
  for (const auto& row : result.rows) {
    out += zel::sim::csv_row(row);
    out += '\n';
  }
  std::cout << out << std::flush;
  return std::cout ? 0 : 1;
}
