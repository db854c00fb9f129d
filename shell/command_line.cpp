#include "shell/command_line.h"

#include <cctype>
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

std::string plot_choice(CommandLine& cl, const char* name) {
  if (cl.plot_choice.empty()) cl.plot_choice = name;
  return {};
}

// A choice of the curves drawn, which the trend has none of.
std::string curve_choice(CommandLine& cl, const char* name) {
  if (cl.curve_choice.empty()) cl.curve_choice = name;
  return plot_choice(cl, name);
}

std::string trend_choice(CommandLine& cl, const char* name) {
  if (cl.trend_choice.empty()) cl.trend_choice = name;
  return {};
}

bool decimal_number(const std::string& text, double lo, double hi, double& v) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return ec == std::errc() && end == text.data() + text.size() && v >= lo && v <= hi;
}

std::string set_threshold(CommandLine& cl, const std::string& value) {
  double v = 0;
  if (!decimal_number(value, 1, 200, v))
    return "--threshold needs a per cent of the rated capacity from 1 to 200, not '" + value + "'";
  cl.trend_request.threshold = v;
  return trend_choice(cl, "--threshold");
}

std::string set_rated(CommandLine& cl, const std::string& value) {
  double v = 0;
  if (!decimal_number(value, 1, 1000000, v))
    return "--rated needs a capacity in mAh from 1 to 1000000, not '" + value + "'";
  cl.trend_request.rated = v;
  return trend_choice(cl, "--rated");
}

std::string set_by(CommandLine& cl, const std::string& value) {
  if (value != "date" && value != "cycle") return "--by needs date or cycle, not '" + value + "'";
  cl.trend_request.by_cycle = value == "cycle";
  return trend_choice(cl, "--by");
}

std::string set_x(CommandLine& cl, const std::string& value) {
  if (value != "time" && value != "capacity") return "--x needs time or capacity, not '" + value + "'";
  cl.plot.x = value == "capacity" ? PlotX::Capacity : PlotX::Time;
  return curve_choice(cl, "--x");
}

bool whole_number(const std::string& text, long lo, long hi, long& v) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return ec == std::errc() && end == text.data() + text.size() && v >= lo && v <= hi;
}

std::string set_plot_size(CommandLine& cl, const std::string& value) {
  std::size_t x = value.find_first_of("xX");
  long w = 0, h = 0;
  if (x == std::string::npos || !whole_number(value.substr(0, x), PLOT_SIZE_MIN, PLOT_SIZE_MAX, w) ||
      !whole_number(value.substr(x + 1), PLOT_SIZE_MIN, PLOT_SIZE_MAX, h))
    return "--size needs WIDTHxHEIGHT, each " + std::to_string(PLOT_SIZE_MIN) + " to " +
           std::to_string(PLOT_SIZE_MAX) + ", not '" + value + "'";
  cl.plot.width = static_cast<int>(w);
  cl.plot.height = static_cast<int>(h);
  return plot_choice(cl, "--size");
}

std::string set_plot_channel(CommandLine& cl, const std::string& value) {
  if (value == "1" || value == "2")
    cl.plot.range.selection = static_cast<std::uint16_t>(value[0] - '1');
  else if (value == "both")
    cl.plot.range.selection = 2;
  else
    return "--channel needs 1, 2 or both, not '" + value + "'";
  return curve_choice(cl, "--channel");
}

std::string set_plot_cycle(CommandLine& cl, const std::string& value) {
  long n = 0;
  if (value == "all")
    cl.plot.range.cycle = 0;
  else if (whole_number(value, 1, 65535, n))
    cl.plot.range.cycle = static_cast<std::uint16_t>(n);
  else
    return "--cycle needs a cycle number or 'all', not '" + value + "'";
  return curve_choice(cl, "--cycle");
}

std::string set_plot_subcycle(CommandLine& cl, const std::string& value) {
  if (value.size() != 1 || std::tolower(static_cast<unsigned char>(value[0])) < 'a' ||
      std::tolower(static_cast<unsigned char>(value[0])) > 'e')
    return "--subcycle needs one of A to E, not '" + value + "'";
  cl.plot.range.subcycle = static_cast<char>(std::tolower(static_cast<unsigned char>(value[0])));
  return curve_choice(cl, "--subcycle");
}

std::string set_plot_title(CommandLine& cl, const std::string& value) {
  std::size_t chars = 0;
  for (unsigned char c : value) chars += (c & 0xC0) != 0x80;
  if (chars > TITLE_CHARS)
    return "--title takes at most " + std::to_string(TITLE_CHARS) + " characters";
  cl.plot.title = value;
  return plot_choice(cl, "--title");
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
    {"--sim-trace", "FILE", "a CSV of what the simulated unit does, each second",
     [](CommandLine& cl, const std::string& v) { return set_file(cl.sim_trace, "--sim-trace", v); }},
    {"--dump-screen", "FILE", "write the last screen to FILE as text when the program ends",
     [](CommandLine& cl, const std::string& v) {
       return set_file(cl.dump_screen, "--dump-screen", v);
     }},
    {"--report", "", "write the results file's report to standard output",
     [](CommandLine& cl, const std::string&) {
       cl.report = true;
       return std::string();
     }},
    {"--csv", "OUT", "write its readings as CSV to OUT ('-': standard output)",
     [](CommandLine& cl, const std::string& v) {
       if (v.empty()) return std::string("--csv needs an output file, or '-' for standard output");
       cl.csv = v;
       return std::string();
     }},
    {"--plot", "OUT", "draw the graph into OUT: .png, .svg, .pdf or .ps",
     [](CommandLine& cl, const std::string& v) {
       if (!plot_format_for(v)) return "--plot needs a .png, .svg, .pdf or .ps file, not '" + v + "'";
       cl.plot.out = v;
       return std::string();
     }},
    {"--size", "WxH", "its size: .png pixels, or page dots of 1/300 inch",
     set_plot_size},
    {"--channel", "1|2|both", "the channel to draw (both)", set_plot_channel},
    {"--cycle", "N|all", "the cycle to draw (1)", set_plot_cycle},
    {"--subcycle", "A-E", "the sub-cycle to draw, as in the dialogue (C)",
     set_plot_subcycle},
    {"--recovery", "", "sub-cycle A with its recovery (the default)",
     [](CommandLine& cl, const std::string&) {
       cl.plot.range.recovery = true;
       return curve_choice(cl, "--recovery");
     }},
    {"--no-recovery", "", "sub-cycle A without its recovery",
     [](CommandLine& cl, const std::string&) {
       cl.plot.range.recovery = false;
       return curve_choice(cl, "--no-recovery");
     }},
    {"--trickle", "", "with the trickle charge after the last cycle",
     [](CommandLine& cl, const std::string&) {
       cl.plot.range.trickle = true;
       return curve_choice(cl, "--trickle");
     }},
    {"--same-scale", "", "one voltage scale for both channels",
     [](CommandLine& cl, const std::string&) {
       cl.plot.same_scale = true;
       return curve_choice(cl, "--same-scale");
     }},
    {"--title", "TEXT", "the graph's title (at most 60 characters)", set_plot_title},
    {"--x", "time|capacity", "the curves against the time, or the charge delivered (mAh)",
     set_x},
    {"--show", "", "draw the graph on the terminal, then wait for a key",
     [](CommandLine& cl, const std::string&) {
       cl.plot.show = true;
       return std::string();
     }},
    {"--trend", "", "the capacity of each test and cycle of the results files, per battery",
     [](CommandLine& cl, const std::string&) {
       cl.trend = true;
       return std::string();
     }},
    {"--threshold", "PCT", "the trend's PASS, in % of the rated capacity (80)", set_threshold},
    {"--rated", "MAH", "the rated capacity of files without a copy of their profile",
     set_rated},
    {"--by", "date|cycle", "the trend graph against the test date or the cycle count (date)",
     set_by},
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
      if (!out.results_file) out.results_file = arg;
      out.results_files.push_back(arg);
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
  const bool drawn = !out.plot.out.empty() || out.plot.show;
  // Several files make an overlay or a trend; anything else reads one.
  if (out.results_files.size() > 1 && !drawn && !out.trend)
    return "only one results file can be named ('" + out.results_files[1] + "')";
  if (out.trend) {
    if (out.report) return "--report and --trend cannot be used together";
    if (!out.results_file) return "--trend needs results files";
    if (!out.curve_choice.empty()) return out.curve_choice + " does not go with --trend";
  } else {
    if (!out.trend_choice.empty()) return out.trend_choice + " goes with --trend";
    if (out.report && !out.csv.empty()) return "--report and --csv cannot be used together";
    const char* table = out.report ? "--report" : "--csv";
    if ((out.report || !out.csv.empty()) && !out.plot.out.empty())
      return std::string(table) + " and --plot cannot be used together";
    if ((out.report || !out.csv.empty()) && out.plot.show)
      return std::string(table) + " and --show cannot be used together";
    if ((out.report || !out.csv.empty()) && !out.results_file) return std::string(table) + " needs a results file";
    if (!out.plot.out.empty() && !out.results_file) return "--plot needs a results file";
    if (out.plot.show && !out.results_file) return "--show needs a results file";
  }
  if (!drawn && !out.plot_choice.empty()) return out.plot_choice + " goes with --plot";
  if (out.plot.x == PlotX::Capacity && out.plot.range.subcycle != 'a' && out.plot.range.subcycle != 'c')
    return "--x capacity draws the discharges: --subcycle A, or none";
  return {};
}

std::string usage_text() {
  std::string t =
      "Usage: zel [options] [results-file...]\n"
      "\n"
      "Operates the VEREVI battery analyzer. A results file named on the\n"
      "command line is graphed at once; with --report, --csv or --plot it is\n"
      "read without a dialogue instead. Several files are drawn over one\n"
      "another by --plot or --show, or compared by --trend.\n"
      "\n"
      "Options:\n";
  // Appended piece by piece: GCC 12 warns about the temporaries of a+b.
  for (const Option& o : OPTIONS) {
    std::string left = "  ";
    left += o.name;
    if (!o.value_name.empty()) {
      left += ' ';
      left += o.value_name;
    }
    if (left.size() < 22)
      left.resize(22, ' ');
    else
      left += "  ";
    t += left;
    t += o.help;
    t += '\n';
  }
  return t;
}

}  // namespace zel
