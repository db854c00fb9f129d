#include "sim/battery/sim_command.h"

#include <charconv>
#include <map>
#include <optional>

#include "platform/platform.h"

namespace zel::sim {

namespace {

// Numbers are read the same way whatever the locale.
std::optional<double> to_number(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

std::optional<int> to_int(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

const char* const OPTIONS[] = {"chem",      "cells",         "capacity", "current",    "cutoff",
                               "hours",     "volts",         "limit",    "soc",        "ambient",
                               "temp",      "step",          "weak-cell", "weak-capacity", "weak-soc",
                               "resistance", "spread",       "seed",     "state",      "cycles",
                               "depth"};

bool known_option(const std::string& name) {
  for (const char* o : OPTIONS)
    if (name == o) return true;
  return false;
}

}  // namespace

std::string sim_usage() {
  return "Usage:\n"
         "  zel-sim discharge --chem CHEM --capacity MAH --current MA [--cutoff VOLTS_PER_CELL]\n"
         "  zel-sim charge    --chem CHEM --capacity MAH --current MA --hours H\n"
         "  zel-sim cv        --chem CHEM --capacity MAH --volts VOLTS_PER_CELL --limit MA --hours "
         "H\n"
         "  zel-sim age       --chem CHEM --capacity MAH --cycles N [--depth F] [--state FILE]\n"
         "\n"
         "Runs one simulated battery pack and writes CSV to standard output:\n"
         "  seconds,volts,mA,soc,celsius\n"
         "(pack voltage, current positive into the pack, state of charge 0 to 1,\n"
         "pack temperature). A discharge stops at the cutoff; the charges run for\n"
         "the hours given; cv holds the pack at the voltage with a current limit.\n"
         "age cycles the pack N times, each a discharge of F of its capacity (1: to\n"
         "the cutoff) and a charge, and writes its capacity and resistance before\n"
         "and after: cycle,full_cycles,mAh,ohms.\n"
         "\n"
         "Options:\n"
         "  --chem nicd|nimh|nimh-lsd|lead  cell chemistry (nimh-lsd: low self-discharge)\n"
         "  --cells N               cells in series (default 1)\n"
         "  --capacity MAH          rated capacity of a cell\n"
         "  --current MA            discharge or charge current\n"
         "  --cutoff V              discharge end, volts per cell (default 1.0 nickel,\n"
         "                          1.75 lead acid)\n"
         "  --hours H               length of a charge; for a discharge the longest it\n"
         "                          may run (default: long enough)\n"
         "  --volts V               cv: regulated voltage, volts per cell\n"
         "  --limit MA              cv: current limit\n"
         "  --cycles N              age: cycles to run (1 to 100000)\n"
         "  --depth F               age: depth of each discharge, above 0 to 1 (default 1)\n"
         "  --state FILE            start from a pack's state file (as a scenario's\n"
         "                          state); age writes the cycled pack back to it\n"
         "  --soc X                 starting state of charge 0 to 1 (default 1 for a\n"
         "                          discharge and age, 0 for the charges; with --state\n"
         "                          the file's)\n"
         "  --ambient C             ambient temperature (default 20)\n"
         "  --temp C                starting pack temperature (default the ambient)\n"
         "  --step S                seconds per row (default 1)\n"
         "  --spread P              the cells differ by P % (default 0)\n"
         "  --seed N                how they differ (default 1)\n"
         "  --weak-cell N           make cell N (1 to cells) a weak one\n"
         "  --weak-capacity F       its capacity as a fraction of the others' (default 1)\n"
         "  --weak-soc X            its starting state of charge (default the pack's)\n"
         "  --resistance OHMS       the pack's internal resistance at half charge, 20 C\n"
         "  --help                  this text\n"
         "\n"
         "Examples:\n"
         "  zel-sim discharge --chem nimh --cells 4 --capacity 2000 --current 400 --cutoff 1.0\n"
         "  zel-sim age --chem nicd --capacity 1000 --cycles 20 --depth 0.3 --state pack.txt\n";
}

std::variant<SimCommand, std::string> parse_sim_command(const std::vector<std::string>& args) {
  SimCommand cmd;
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") {
      cmd.help = true;
      return cmd;
    }
  if (args.empty()) return std::string("no run given (discharge, charge, cv or age)");

  RunPlan& run = cmd.run;
  const std::string& mode = args[0];
  if (mode == "discharge")
    run.mode = RunMode::discharge;
  else if (mode == "charge")
    run.mode = RunMode::charge;
  else if (mode == "cv")
    run.mode = RunMode::constant_voltage;
  else if (mode == "age")
    cmd.age = true;
  else
    return "unknown run '" + mode + "' (discharge, charge, cv or age)";

  std::map<std::string, std::string> values;
  for (size_t k = 1; k < args.size(); ++k) {
    const std::string& a = args[k];
    if (a.rfind("--", 0) != 0) return "unexpected argument '" + a + "'";
    std::string name = a.substr(2), value;
    auto eq = name.find('=');
    if (eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    } else {
      if (k + 1 >= args.size()) return "--" + name + " needs a value";
      value = args[++k];
    }
    if (!known_option(name)) return "unknown option --" + name;
    if (values.count(name)) return "--" + name + " given twice";
    values[name] = value;
  }

  auto number = [&](const char* name, double& out) -> std::string {
    auto it = values.find(name);
    if (it == values.end()) return {};
    auto v = to_number(it->second);
    if (!v) return std::string("--") + name + " needs a number, not '" + it->second + "'";
    out = *v;
    return {};
  };
  auto need = [&](const char* name) -> std::string {
    return values.count(name) ? std::string() : std::string("--") + name + " is missing";
  };
  auto refuse = [&](const char* name) -> std::string {
    return values.count(name) ? std::string("--") + name + " does not apply to " + mode
                              : std::string();
  };

  std::string err;
  auto whole = [&](const char* name, int& out) -> std::string {
    auto it = values.find(name);
    if (it == values.end()) return {};
    auto n = to_int(it->second);
    if (!n) return std::string("--") + name + " needs a whole number, not '" + it->second + "'";
    out = *n;
    return {};
  };

  // A pack with a history: the file says what it is.
  std::optional<PackState> state;
  if (values.count("state")) {
    cmd.state_file = values["state"];
    if (cmd.state_file.empty()) return std::string("--state needs a file name");
    bool missing = false;
    std::string why;
    state = load_pack_state(cmd.state_file, &why, &missing);
    // age makes a new pack's file; the other runs need one to start from.
    if (!state && !(missing && cmd.age)) return why;
  }
  PackSpec& pack = run.pack;
  if (state) {
    pack.chemistry = state->chemistry;
    pack.cells = state->cells;
    pack.rated_capacity_mah = state->rated_capacity_mah;
  }
  if (!state && !(err = need("chem")).empty()) return err;
  if (values.count("chem")) {
    auto chem = parse_chemistry(values["chem"]);
    if (!chem) return "unknown chemistry '" + values["chem"] + "' (nicd, nimh, nimh-lsd or lead)";
    if (state && *chem != state->chemistry)
      return "--chem " + values["chem"] + " differs from the state file's " + chemistry_key(state->chemistry);
    pack.chemistry = *chem;
  }
  run.cutoff_v_per_cell = chemistry_params(pack.chemistry).default_cutoff_v;

  if (values.count("cells")) {
    int n = 0;
    if (!(err = whole("cells", n)).empty()) return err;
    if (state && n != state->cells) return "--cells differs from the state file's " + std::to_string(state->cells);
    pack.cells = n;
  }
  if (!state && !(err = need("capacity")).empty()) return err;
  if (values.count("capacity")) {
    double mah = 0;
    if (!(err = number("capacity", mah)).empty()) return err;
    if (state && mah != state->rated_capacity_mah) return "--capacity differs from the state file's";
    pack.rated_capacity_mah = mah;
  }

  double ma = 0;
  if (cmd.age) {
    for (const char* name : {"current", "cutoff", "hours", "volts", "limit", "step", "temp"})
      if (!(err = refuse(name)).empty()) return err;
    if (!(err = need("cycles")).empty()) return err;
    if (!(err = whole("cycles", cmd.cycles)).empty()) return err;
    if (!(err = number("depth", cmd.depth)).empty()) return err;
    if (!(err = check_age(cmd.cycles, cmd.depth)).empty()) return err;
  } else if (!(err = refuse("cycles")).empty() || !(err = refuse("depth")).empty()) {
    return err;
  } else if (run.mode == RunMode::constant_voltage) {
    for (const char* name : {"current", "cutoff"})
      if (!(err = refuse(name)).empty()) return err;
    for (const char* name : {"volts", "limit", "hours"})
      if (!(err = need(name)).empty()) return err;
    if (!(err = number("volts", run.volts_per_cell)).empty()) return err;
    if (!(err = number("limit", ma)).empty()) return err;
    run.limit_a = ma / 1000;
  } else {
    for (const char* name : {"volts", "limit"})
      if (!(err = refuse(name)).empty()) return err;
    if (!(err = need("current")).empty()) return err;
    if (!(err = number("current", ma)).empty()) return err;
    run.current_a = ma / 1000;
    if (run.mode == RunMode::charge) {
      if (!(err = refuse("cutoff")).empty()) return err;
      if (!(err = need("hours")).empty()) return err;
    }
    if (!(err = number("cutoff", run.cutoff_v_per_cell)).empty()) return err;
  }
  if (!(err = number("hours", run.hours)).empty()) return err;
  // A discharge's 0 stands for "long enough"; typed, it is as out of range
  // as for the charges.
  if (values.count("hours") && !(run.hours > 0)) return HOURS_RANGE;

  pack.initial_soc = run.mode == RunMode::discharge || cmd.age ? 1.0 : 0.0;
  if (!(err = number("soc", pack.initial_soc)).empty()) return err;
  if (!(err = number("ambient", pack.ambient_c)).empty()) return err;
  pack.initial_temp_c = pack.ambient_c;
  if (!(err = number("temp", pack.initial_temp_c)).empty()) return err;
  if (!(err = number("step", run.step_s)).empty()) return err;
  if (values.count("spread")) {
    if (!(err = number("spread", pack.spread)).empty()) return err;
    pack.spread /= 100;
  }
  if (values.count("seed")) {
    auto it = values.find("seed");
    unsigned long n = 0;
    const char* end = it->second.data() + it->second.size();
    auto [ptr, ec] = std::from_chars(it->second.data(), end, n);
    if (ec != std::errc() || ptr != end || it->second.empty() || n > 4294967295UL)
      return "--seed must be a whole number 0 to 4294967295";
    pack.seed = static_cast<unsigned>(n);
  }

  if (values.count("weak-cell")) {
    int n = 0;
    if (!(err = whole("weak-cell", n)).empty()) return err;
    if (n < 1 || n > pack.cells) return "--weak-cell must be 1 to the number of cells";
    WeakCell weak;
    weak.index = n - 1;
    if (!(err = number("weak-capacity", weak.capacity_factor)).empty()) return err;
    if (values.count("weak-soc")) {
      double s = 0;
      if (!(err = number("weak-soc", s)).empty()) return err;
      weak.soc = s;
    }
    pack.weak_cell = weak;
  } else {
    for (const char* name : {"weak-capacity", "weak-soc"})
      if (values.count(name)) return std::string("--") + name + " needs --weak-cell";
  }
  if (values.count("resistance")) {
    double r = 0;
    if (!(err = number("resistance", r)).empty()) return err;
    pack.internal_resistance_ohm = r;
  }
  if (state) {
    // The file's pack, as made and as it was left, after its rest since.
    for (const char* name : {"spread", "seed", "weak-cell", "resistance"})
      if (values.count(name)) return std::string("--") + name + " does not apply to a pack from --state";
    rest_between_runs(*state, sys_clock().local_time(), pack.ambient_c);
    if (values.count("soc")) {
      if (!(pack.initial_soc >= 0 && pack.initial_soc <= 1)) return "state of charge must be 0 to 1";
      for (CellState& c : state->cell) c.soc = pack.initial_soc;
    }
    pack.state = state;
  }

  if (cmd.age) {
    if (std::string why = check_pack(pack); !why.empty()) return why;
    return cmd;
  }
  err = check_run(run);
  if (!err.empty()) return err;
  return cmd;
}

}  // namespace zel::sim
