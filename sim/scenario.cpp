#include "sim/scenario.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/files.h"
#include "platform/platform.h"

namespace zel::sim {

namespace {

std::string trim(const std::string& s) {
  std::size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  std::size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool parse_number(const std::string& v, double& out) {
  if (v.empty()) return false;
  char* end = nullptr;
  out = std::strtod(v.c_str(), &end);
  return *end == '\0' && std::isfinite(out);
}

bool parse_int(const std::string& v, long& out) {
  if (v.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtol(v.c_str(), &end, 10);
  return *end == '\0' && errno != ERANGE;
}

constexpr std::size_t MAX_STATE_PATH = 255;

bool parse_bool(const std::string& v, bool& out) {
  std::string l = lower(v);
  if (l == "yes" || l == "on" || l == "true" || l == "1") return out = true, true;
  if (l == "no" || l == "off" || l == "false" || l == "0") return out = false, true;
  return false;
}

// A duration, or "never" / "forever".
bool parse_time(const std::string& v, Micros& out) {
  std::string l = lower(v);
  if (l == "never" || l == "forever") return out = FOREVER, true;
  return parse_duration(l, out);
}

class Parser {
 public:
  std::optional<Scenario> run(const std::string& text, std::string* error) {
    std::istringstream in(text);
    std::string raw;
    while (std::getline(in, raw)) {
      ++line_;
      std::string s = raw;
      std::size_t hash = s.find('#');
      if (hash != std::string::npos) s.resize(hash);
      s = trim(s);
      if (s.empty()) continue;
      if (!line(s)) {
        if (error) *error = std::to_string(error_line_) + ": " + what_;
        return std::nullopt;
      }
    }
    if (!close_fault()) {
      if (error) *error = std::to_string(error_line_) + ": " + what_;
      return std::nullopt;
    }
    return sc_;
  }

  Scenario sc_;
  // Where a channel's section began, for errors found after parsing.
  std::string channel_line(int c) const { return std::to_string(channel_lines_[c]); }

 private:
  bool fail(const std::string& what) {
    what_ = what;
    error_line_ = line_;
    return false;
  }

  bool line(const std::string& s) {
    if (s.front() == '[') {
      if (s.back() != ']') return fail("a section line must end in ]");
      if (!close_fault()) return false;
      std::string name = lower(trim(s.substr(1, s.size() - 2)));
      if (name == "unit") {
        section_ = Section::Unit;
      } else if (name == "channel 1" || name == "channel 2") {
        section_ = Section::Channel;
        channel_ = name.back() - '1';
        channel_lines_[channel_] = line_;
      } else if (name == "fault") {
        section_ = Section::Fault;
        fault_ = Fault{FaultKind::Unplugged, 0, FOREVER, 0};
        fault_kind_set_ = false;
        fault_line_ = line_;
      } else {
        return fail("unknown section [" + name + "]");
      }
      return true;
    }
    std::size_t eq = s.find('=');
    if (eq == std::string::npos) return fail("expected key = value");
    std::string key = lower(trim(s.substr(0, eq)));
    std::string value = trim(s.substr(eq + 1));
    switch (section_) {
      case Section::None:
        if (key == "name") return sc_.name = value, true;
        return fail("\"" + key + "\" outside a section");
      case Section::Unit:
        return unit(key, value);
      case Section::Channel:
        return channel(sc_.channels[channel_], key, value);
      case Section::Fault:
        return fault(key, value);
    }
    return true;
  }

  bool unit(const std::string& key, const std::string& v) {
    UnitSetup& u = sc_.unit;
    long n = 0;
    double x = 0;
    if (key == "fan") return parse_bool(v, u.fan) || fail("fan must be yes or no");
    if (key == "ad_bits") {
      if (!parse_int(v, n) || (n != 8 && n != 10)) return fail("ad_bits must be 8 or 10");
      return u.ad_bits = static_cast<int>(n), true;
    }
    if (key == "channels") {
      std::string l = lower(v);
      if (l == "same") return u.channels_differ = false, true;
      if (l == "different") return u.channels_differ = true, true;
      return fail("channels must be same or different");
    }
    if (key == "high_current") {
      std::string l = lower(v);
      if (l == "none") return u.high_current_for = -1, true;
      if (l == "1" || l == "2") return u.high_current_for = l[0] - '1', true;
      return fail("high_current must be none, 1 or 2");
    }
    if (key == "power_supply") {
      if (!parse_int(v, n) || (n != 1471 && n != 15101 && n != 1))
        return fail("power_supply must be 1471, 15101 or 1");
      return u.power_supply = static_cast<int>(n), true;
    }
    if (key == "serial_number") {
      if (!parse_int(v, n) || n < 0 || n > 65534) return fail("serial_number must be 0 to 65534");
      return u.serial_number = static_cast<unsigned>(n), true;
    }
    if (key == "ambient") {
      if (!parse_number(v, x) || x < -40 || x > 80) return fail("ambient must be -40 to 80");
      return u.ambient_c = x, true;
    }
    if (key == "noise") return parse_bool(v, u.noise) || fail("noise must be yes or no");
    if (key == "seed") {
      if (!parse_int(v, n) || n < 0 || n > 4294967295L) return fail("seed must be 0 to 4294967295");
      return u.seed = static_cast<unsigned>(n), true;
    }
    return fail("unknown key \"" + key + "\" in [unit]");
  }

  bool channel(ChannelSetup& c, const std::string& key, const std::string& v) {
    double x = 0;
    long n = 0;
    if (key == "battery") {
      std::string l = lower(v);
      if (l == "none") return c.battery = ChannelSetup::Battery::None, true;
      if (l == "simple") return c.battery = ChannelSetup::Battery::Simple, true;
      if (l == "pack") return c.battery = ChannelSetup::Battery::Pack, true;
      if (l == "combined") {
        if (channel_ != 1) return fail("battery = combined belongs in [channel 2]");
        return c.battery = ChannelSetup::Battery::Combined, true;
      }
      return fail("battery must be none, simple, pack or combined");
    }
    if (key == "chemistry") {
      std::string l = lower(v);
      if (l != "nicd" && l != "nimh" && l != "nimh-lsd" && l != "lead")
        return fail("chemistry must be nicd, nimh, nimh-lsd or lead");
      c.battery = ChannelSetup::Battery::Pack;
      return c.chemistry = l, true;
    }
    if (key == "spread") {
      if (!parse_number(v, x) || x < 0 || x > MAX_SPREAD * 100)
        return fail("spread must be 0 to " + std::to_string(static_cast<int>(MAX_SPREAD * 100)) + " %");
      return c.spread = x / 100, true;
    }
    if (key == "state") {
      if (v.empty() || v.size() > MAX_STATE_PATH) return fail("state must name a file (at most 255 characters)");
      c.state_line = line_;
      return c.state_file = v, true;
    }
    if (key == "cells") {
      if (!parse_int(v, n) || n < 1 || n > 40) return fail("cells must be 1 to 40");
      return c.cells = static_cast<int>(n), true;
    }
    if (key == "capacity") {
      if (!parse_number(v, x) || x < 10 || x > 200000) return fail("capacity must be 10 to 200000 mAh");
      return c.capacity_mah = x, true;
    }
    if (key == "soc") {
      if (!parse_number(v, x) || x < 0 || x > 1) return fail("soc must be 0 to 1");
      return c.soc = x, true;
    }
    if (key == "temperature") {
      if (!parse_number(v, x) || x < -40 || x > 80) return fail("temperature must be -40 to 80");
      return c.temperature_c = x, true;
    }
    if (key == "volts") {
      if (!parse_number(v, x) || x < 0 || x > 60) return fail("volts must be 0 to 60");
      if (c.battery == ChannelSetup::Battery::None) c.battery = ChannelSetup::Battery::Simple;
      return c.volts = x, true;
    }
    if (key == "resistance") {
      if (!parse_number(v, x) || x <= 0 || x > 100) return fail("resistance must be above 0 and at most 100 ohms");
      return c.resistance = x, true;
    }
    if (key == "leads") {
      if (!parse_number(v, x) || x < 0 || x > 10) return fail("leads must be 0 to 10 ohms");
      return c.lead_resistance = x, true;
    }
    if (key == "shorted") return parse_bool(v, c.shorted) || fail("shorted must be yes or no");
    if (key == "weak_cell") {
      std::istringstream in(v);
      std::string a, b, d;
      in >> a >> b >> d;
      WeakCell w;
      double index = 0, soc = 0;
      if (!parse_number(a, index) || index < 1 || index > 40 || index != std::floor(index) ||
          !parse_number(b, w.capacity_factor) || w.capacity_factor <= 0 || w.capacity_factor > 1 ||
          (!d.empty() && (!parse_number(d, soc) || soc < 0 || soc > 1)))
        return fail("weak_cell must be: cell number, capacity factor (0 to 1], optional soc");
      w.index = static_cast<int>(index) - 1;
      if (!d.empty()) w.soc = soc;
      return c.weak_cell = w, true;
    }
    return fail("unknown key \"" + key + "\" in [channel]");
  }

  bool fault(const std::string& key, const std::string& v) {
    if (key == "kind") {
      if (!fault_kind_from_name(lower(v), fault_.kind))
        return fail("unknown fault kind \"" + v + "\"");
      fault_kind_set_ = true;
      return true;
    }
    if (key == "start") return parse_time(v, fault_.start) || fail("bad start time \"" + v + "\"");
    if (key == "end") return parse_time(v, fault_.end) || fail("bad end time \"" + v + "\"");
    if (key == "value") {
      // The temperature of a hot ambient: the air the unit can stand in.
      double x = 0;
      if (!parse_number(v, x) || x < -40 || x > 80) return fail("value must be -40 to 80");
      return fault_.value = x, true;
    }
    return fail("unknown key \"" + key + "\" in [fault]");
  }

  bool close_fault() {
    if (section_ != Section::Fault) return true;
    section_ = Section::None;
    if (!fault_kind_set_ || fault_.end <= fault_.start) {
      fail(fault_kind_set_ ? "a fault must end after it starts" : "a [fault] needs a kind");
      error_line_ = fault_line_;
      return false;
    }
    sc_.faults.push_back(fault_);
    return true;
  }

  enum class Section { None, Unit, Channel, Fault };
  Section section_ = Section::None;
  int channel_ = 0;
  Fault fault_{};
  bool fault_kind_set_ = false;
  int fault_line_ = 0;
  int line_ = 0;
  int error_line_ = 0;
  int channel_lines_[2] = {0, 0};
  std::string what_;
};

ChannelSetup pack(const char* chemistry, int cells, double mah, double soc) {
  ChannelSetup c;
  c.battery = ChannelSetup::Battery::Pack;
  c.chemistry = chemistry;
  c.cells = cells;
  c.capacity_mah = mah;
  c.soc = soc;
  return c;
}

struct Builtin {
  const char* name;
  Scenario (*make)();
};

Scenario named(const char* name, ChannelSetup a, ChannelSetup b) {
  Scenario s;
  s.name = name;
  s.channels = {a, b};
  return s;
}

const Builtin BUILTINS[] = {
    {"default", [] { return named("default", pack("nimh", 6, 2000, 0.5), pack("nicd", 4, 1000, 0.5)); }},
    {"nicd-4x1000", [] { return named("nicd-4x1000", pack("nicd", 4, 1000, 0.6), ChannelSetup{}); }},
    {"nimh-6x2000", [] { return named("nimh-6x2000", pack("nimh", 6, 2000, 0.6), ChannelSetup{}); }},
    {"lead-6x7000", [] { return named("lead-6x7000", pack("lead", 6, 7000, 0.6), ChannelSetup{}); }},
    {"empty", [] { return named("empty", ChannelSetup{}, ChannelSetup{}); }},
};

}  // namespace

unsigned pack_seed(const UnitSetup& unit, int channel) {
  return unit.seed * 2u + static_cast<unsigned>(channel) + 1u;
}

PackSpec pack_spec_for(const ChannelSetup& c, double ambient_c, unsigned seed) {
  PackSpec p;
  p.chemistry = parse_chemistry(c.chemistry).value_or(Chemistry::nimh);
  p.cells = c.cells;
  p.rated_capacity_mah = c.capacity_mah;
  p.initial_soc = c.soc;
  p.ambient_c = ambient_c;
  p.initial_temp_c = c.temperature_c < -273 ? ambient_c : c.temperature_c;
  p.weak_cell = c.weak_cell;
  p.internal_resistance_ohm = c.resistance;
  p.spread = c.spread;
  p.seed = seed;
  p.state = c.state;
  return p;
}

std::optional<Scenario> parse_scenario(const std::string& text, std::string* error) {
  Parser p;
  auto s = p.run(text, error);
  if (!s) return s;
  // A combined channel 2 shares channel 1's battery, so there must be one.
  const ChannelSetup& first = s->channels[0];
  if (s->channels[1].battery == ChannelSetup::Battery::Combined &&
      (first.shorted || (first.battery != ChannelSetup::Battery::Pack &&
                         first.battery != ChannelSetup::Battery::Simple))) {
    if (error) *error = p.channel_line(1) + ": battery = combined needs a pack or a simple source on channel 1";
    return std::nullopt;
  }
  // A state file is a pack's, and each pack's own.
  for (int c = 0; c < 2; ++c) {
    const ChannelSetup& ch = s->channels[c];
    if (ch.state_file.empty()) continue;
    if (ch.battery != ChannelSetup::Battery::Pack || ch.shorted) {
      if (error) *error = std::to_string(ch.state_line) + ": state belongs to a pack (battery = pack)";
      return std::nullopt;
    }
  }
  if (!s->channels[0].state_file.empty() && s->channels[0].state_file == s->channels[1].state_file) {
    if (error) *error = std::to_string(s->channels[1].state_line) + ": both packs name the state file " +
                        s->channels[1].state_file;
    return std::nullopt;
  }
  // A pack the cell models cannot build is refused with the scenario.
  for (int c = 0; c < 2; ++c) {
    const ChannelSetup& ch = s->channels[c];
    if (ch.battery != ChannelSetup::Battery::Pack || ch.shorted) continue;
    if (std::string why = check_pack(pack_spec_for(ch, s->unit.ambient_c)); !why.empty()) {
      if (error) *error = p.channel_line(c) + ": " + why;
      return std::nullopt;
    }
  }
  return s;
}

std::optional<Scenario> load_scenario(const std::string& file_or_name, std::string* error) {
  std::ifstream in;
  if (!open_input(file_or_name, in)) {
    if (auto b = builtin_scenario(file_or_name)) return b;
    if (error) *error = file_or_name + ": cannot be read, and it is no built-in scenario";
    return std::nullopt;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  std::string why;
  auto s = parse_scenario(ss.str(), &why);
  if (!s) {
    if (error) *error = file_or_name + ":" + why;
    return std::nullopt;
  }
  if (!load_pack_states(*s, file_or_name, error)) return std::nullopt;
  if (s->name.empty()) s->name = file_or_name;
  return s;
}

bool load_pack_states(Scenario& s, const std::string& scenario_name, std::string* error) {
  for (int k = 0; k < 2; ++k) {
    ChannelSetup& c = s.channels[k];
    if (c.state_file.empty()) continue;
    bool missing = false;
    std::string why;
    auto st = load_pack_state(c.state_file, &why, &missing);
    if (!st) {
      if (missing) continue;  // a new pack: the file is made when the program ends
      if (error) *error = why;
      return false;
    }
    auto describe = [](const std::string& chem, int cells, double mah) {
      std::ostringstream d;
      d << cells << "-cell " << chem << " pack of " << mah << " mAh";
      return d.str();
    };
    if (chemistry_key(st->chemistry) != c.chemistry || st->cells != c.cells ||
        std::abs(st->rated_capacity_mah - c.capacity_mah) > 1e-6 * c.capacity_mah) {
      if (error)
        *error = scenario_name + ":" + std::to_string(c.state_line) + ": the state file " +
                 c.state_file + " holds a " +
                 describe(chemistry_key(st->chemistry), st->cells, st->rated_capacity_mah) +
                 ", not this channel's " + describe(c.chemistry, c.cells, c.capacity_mah);
      return false;
    }
    rest_between_runs(*st, sys_clock().local_time(), s.unit.ambient_c);
    c.state = st;
  }
  return true;
}

Scenario default_scenario() { return *builtin_scenario("default"); }

std::optional<Scenario> builtin_scenario(const std::string& name) {
  for (const auto& b : BUILTINS)
    if (name == b.name) return b.make();
  return std::nullopt;
}

std::vector<std::string> builtin_scenario_names() {
  std::vector<std::string> names;
  for (const auto& b : BUILTINS) names.emplace_back(b.name);
  return names;
}

}  // namespace zel::sim
