#include "shell/run_program.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/batch_exports.h"
#include "analysis/capacity_trend.h"
#include "analysis/graph_plot_command.h"
#include "link/line_protocol.h"
#include "shell/unit_ports.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/terminal.h"
#include "shell/command_line.h"
#include "settings/settings.h"
#include "shell/main_menu.h"
#include "shell/sim_trace.h"
#include "sim/scenario.h"

namespace zel {

namespace {

[[noreturn]] void usage_error(const std::string& error) {
  std::cerr << "zel: " << error << "\nTry 'zel --help' for more information.\n" << std::flush;
  exit_program(EXIT_USAGE);
}

std::unique_ptr<ScriptedKeys> load_key_script(const std::string& path) {
  // A folder opens as a file would, and then reads as if empty.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec))
    usage_error("cannot read the key script " + path + ": " + std::strerror(EISDIR));
  std::ifstream in(path, std::ios::in | std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  if (!in || in.bad()) usage_error("cannot read the key script " + path + ": " + std::strerror(errno));
  auto keys = std::make_unique<ScriptedKeys>();
  std::string error = keys->parse(text.str());
  if (!error.empty()) usage_error(path + ": " + error);
  return keys;
}

// Set just before the final clear of a normal end; empty otherwise.
std::string& final_screen() {
  static std::string text;
  return text;
}

// What --dump-screen writes: the screen kept before the final clear, else
// the screen as the program left it.
std::string screen_to_dump() {
  return final_screen().empty() ? platform().screen.text() : final_screen();
}

void write_screen_dump(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::out | std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) std::cerr << "zel: cannot write the screen dump " << path << "\n" << std::flush;
}

void install_platform(const CommandLine& cl, std::unique_ptr<ScriptedKeys> script) {
  Platform& p = platform();
  locate_program_directory();
  if (cl.speed)
    p.clock = std::make_unique<SimClock>(*cl.speed);
  else
    p.clock = std::make_unique<RealClock>();

  // From here on every way out gives the terminal back.
  std::string dump = cl.dump_screen;
  set_final_step([dump] {
    std::string text = screen_to_dump();
    stop_terminal();
    platform().renderer->shutdown();
    redirect_standard_streams(false);
    if (!dump.empty()) write_screen_dump(dump, text);
  });

  bool terminal = terminal_available() && start_terminal();
  if (script) {
    p.keys = std::move(script);
  } else if (!terminal) {
    // Nothing to read keys from: the first key read ends the program.
    p.keys = std::make_unique<ScriptedKeys>();
  }
  if (!terminal) p.renderer = std::make_unique<NullRenderer>();
  install_signal_handlers();
  redirect_standard_streams(true);
}

// A graph or trend for a script: the video mode and colour come from
// ZEL.INI, read as at start-up; what it says goes to standard error.
int with_graph_settings(const std::function<int()>& command) {
  locate_program_directory();
  auto record = std::make_unique<Settings>();
  std::streambuf* out = std::cout.rdbuf(std::cerr.rdbuf());
  int rc = read_settings(*record);
  std::cout.rdbuf(out);
  if (rc == -2) {
    std::cerr << "Fix or Delete " << SETTINGS_FILE << " and start again.\n" << std::flush;
    return 1;
  }
  settings = record.get();
  int status = command();
  settings = nullptr;
  return status;
}

}  // namespace

int run_program(int argc, char** argv, PlatformSetup setup) {
  // A closed pipe or a full file-size limit is a failed write, answered by
  // its writer, never the end of the program.
  ignore_write_signals();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  CommandLine cl;
  if (std::string error = parse_command_line(args, cl); !error.empty()) usage_error(error);
  if (cl.help) {
    std::cout << usage_text() << std::flush;
    exit_program(EXIT_OK);
  }
  if (cl.version) {
    std::cout << "zel " ZEL_VERSION "\n" << std::flush;
    exit_program(EXIT_OK);
  }
  std::unique_ptr<ScriptedKeys> script;
  if (!cl.keys_file.empty() && cl.plot.show) script = load_key_script(cl.keys_file);
  // A graph shown on the terminal takes it only once the files are read.
  auto terminal_for_show = [&] {
    if (setup == PlatformSetup::Install) install_platform(cl, std::move(script));
  };
  // Reading results files for a script needs no terminal and no unit.
  if (cl.trend) {
    TrendRequest q = cl.trend_request;
    q.csv = cl.csv;
    q.plot = cl.plot;
    exit_program(with_graph_settings(
        [&] { return trend_command(cl.results_files, q, std::cout, std::cerr, terminal_for_show); }));
  }
  if (cl.report) exit_program(report_command(*cl.results_file, std::cout, std::cerr));
  if (!cl.csv.empty()) exit_program(csv_command(*cl.results_file, cl.csv, std::cout, std::cerr));
  if (!cl.plot.out.empty() || cl.plot.show)
    exit_program(with_graph_settings(
        [&] { return plot_command(cl.results_files, cl.plot, std::cerr, terminal_for_show); }));
  if (!cl.keys_file.empty()) script = load_key_script(cl.keys_file);
  // The real unit never runs on the simulated clock.
  if (cl.speed && !cl.device.empty() && cl.device != "sim")
    usage_error("--speed runs the simulated clock, which the real unit " + cl.device +
                " cannot follow; use --device sim");
  sim::Scenario scenario = sim::default_scenario();
  if (!cl.scenario.empty()) {
    std::string error;
    auto loaded = sim::load_scenario(cl.scenario, &error);
    if (!loaded) usage_error("scenario " + error);
    scenario = *loaded;
  }
  if (!cl.sim_trace.empty() && !cl.device.empty() && cl.device != "sim")
    usage_error("--sim-trace follows the simulated unit, not " + cl.device + "; use --device sim");
  use_line_ports(scenario);
  set_device_override(cl.device);
  if (!cl.sim_trace.empty())
    if (std::string error = start_sim_trace(cl.sim_trace); !error.empty()) usage_error(error);

  if (setup == PlatformSetup::Install) {
    install_platform(cl, std::move(script));
  } else if (!cl.dump_screen.empty()) {
    std::string dump = cl.dump_screen;
    set_final_step([dump] { write_screen_dump(dump, screen_to_dump()); });
  }
  final_screen().clear();
  program_entry(cl.results_file);
}

void keep_final_screen() { final_screen() = platform().screen.text(); }

}  // namespace zel
