#include "shell/command_line.h"

#include <charconv>
#include <string_view>

namespace zel {

namespace {

struct Option {
  std::string_view name;
  std::string_view value_name;  // empty: the option takes no value
  std::string_view help;
  // Takes the option's value; returns an error text, or empty.
  std::string (*apply)(CommandLine& cl, const std::string& value);
};

// The simulated clock's range: beyond it a run either barely moves or
// outruns what the simulated unit can compute.
constexpr double MIN_SPEED = 0.001;
constexpr double MAX_SPEED = 1e6;

std::string set_speed(CommandLine& cl, const std::string& value) {
  if (value == "max") {
    cl.speed = 0.0;
    return {};
  }
  double v = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
  if (ec != std::errc() || end != value.data() + value.size() || !(v >= MIN_SPEED && v <= MAX_SPEED))
    return "--speed needs 'max' or a number from 0.001 to 1000000, not '" + value + "'";
  cl.speed = v;
  return {};
}

// A file option's value: a name is needed.
std::string set_file(std::string& field, std::string_view option, const std::string& value) {
  if (value.empty()) return std::string(option) + " needs a file name";
  field = value;
  return {};
}

// New options go here; the help text follows the table.
const Option OPTIONS[] = {
    {"--keys", "FILE", "read the keys from a key script instead of the keyboard",
     [](CommandLine& cl, const std::string& v) { return set_file(cl.keys_file, "--keys", v); }},
    {"--speed", "N|max",
     "a simulated clock, N times real time (0.001 to 1000000) or as fast as possible",
     set_speed},
    {"--device", "sim|PATH", "the unit for this run: the simulated one or a serial device",
     [](CommandLine& cl, const std::string& v) {
       if (v.empty()) return std::string("--device needs 'sim' or a device path");
       cl.device = v;
       return std::string();
     }},
    {"--scenario", "FILE|NAME", "the simulated unit's scenario: a file or a built-in name",
     [](CommandLine& cl, const std::string& v) { return set_file(cl.scenario, "--scenario", v); }},
    {"--dump-screen", "FILE", "write the last screen to FILE as text when the program ends",
     [](CommandLine& cl, const std::string& v) {
       return set_file(cl.dump_screen, "--dump-screen", v);
     }},
    {"--help", "", "show this help and exit",
     [](CommandLine& cl, const std::string&) {
       cl.help = true;
       return std::string();
     }},
    {"--version", "", "show the version and exit",
     [](CommandLine& cl, const std::string&) {
       cl.version = true;
       return std::string();
     }},
};

const Option* find_option(std::string_view name) {
  for (const Option& o : OPTIONS)
    if (o.name == name) return &o;
  return nullptr;
}

}  // namespace

std::string parse_command_line(const std::vector<std::string>& args, CommandLine& out) {
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!options_done && arg == "--") {
      options_done = true;
      continue;
    }
    if (arg == "-") {
      // Results are read from a file, never from standard input.
      return "'-' is not a results file; name a file (./- for one called '-')";
    }
    if (options_done || arg.size() < 2 || arg[0] != '-') {
      if (out.results_file) return "only one results file can be named ('" + arg + "')";
      out.results_file = arg;
      continue;
    }
    std::string name = arg;
    std::optional<std::string> value;
    if (std::size_t eq = arg.find('='); eq != std::string::npos && arg.rfind("--", 0) == 0) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    if (name == "-h") name = "--help";
    const Option* o = find_option(name);
    if (!o) return "unknown option '" + name + "'";
    if (o->value_name.empty()) {
      if (value) return "option '" + name + "' takes no value";
      value = std::string();
    } else if (!value) {
      if (i + 1 >= args.size()) return "option '" + name + "' needs " + std::string(o->value_name);
      value = args[++i];
    }
    std::string error = o->apply(out, *value);
    if (!error.empty()) return error;
  }
  return {};
}

std::string usage_text() {
  std::string t =
      "Usage: zel [options] [results-file]\n"
      "\n"
      "Operates the VEREVI battery analyzer. A results file named on the\n"
      "command line is graphed at once.\n"
      "\n"
      "Options:\n";
  for (const Option& o : OPTIONS) {
    std::string left = "  " + std::string(o.name);
    if (!o.value_name.empty()) left += " " + std::string(o.value_name);
    if (left.size() < 22) left.resize(22, ' ');
    else left += "  ";
    t += left + std::string(o.help) + "\n";
  }
  return t;
}

}  // namespace zel
