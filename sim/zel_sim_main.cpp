// zel-sim: runs one simulated battery pack and writes its course as CSV.
// A plain command-line tool, apart from the program's screen.
#include <iostream>
#include <string>
#include <vector>

#include "platform/exit.h"
#include "platform/platform.h"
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
  if (cmd.age) {
    zel::sim::BatteryPack pack(cmd.run.pack);
    std::cout << zel::sim::AGE_CSV_HEADER << '\n'
              << zel::sim::csv_row(zel::sim::measure_pack(pack, 0)) << '\n'
              << std::flush;
    for (int k = 0; k < cmd.cycles && !zel::pending_signal(); ++k) zel::sim::cycle_pack(pack, cmd.depth);
    std::cout << zel::sim::csv_row(zel::sim::measure_pack(pack, cmd.cycles)) << '\n' << std::flush;
    if (!cmd.state_file.empty()) {
      zel::sim::PackState st = pack.state();
      st.saved = zel::sys_clock().local_time();
      std::string why;
      if (!zel::sim::save_pack_state(cmd.state_file, st, &why)) {
        std::cerr << "zel-sim: " << why << "\n";
        return 1;
      }
    }
    return std::cout ? 0 : 1;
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
