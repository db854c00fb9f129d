#include "sim/battery/pack_state.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/files.h"
#include "sim/battery/battery_pack.h"

namespace zel::sim {

namespace {

// A state file is a few dozen short lines: anything far longer is not one.
constexpr std::size_t MAX_FILE_BYTES = 64 * 1024;
constexpr std::size_t MAX_LINE = 200;

std::string trim(const std::string& s) {
  std::size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  std::size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// Numbers are read the same way whatever the locale.
bool to_number(const std::string& text, double& out) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && std::isfinite(out);
}

bool to_int(const std::string& text, long& out) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end;
}

// The shortest text that reads back to the same number.
std::string number(double x) {
  char buf[64];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, x);
  if (ec != std::errc()) return "0";
  return std::string(buf, ptr);
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long days_from_civil(long y, long m, long d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int days_in_month(int y, int m) {
  static const int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : DAYS[m - 1];
}

// "YYYY-MM-DD HH:MM:SS".
bool parse_time(const std::string& v, LocalTime& t) {
  int n = 0;
  if (std::sscanf(v.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &t.year, &t.month, &t.day, &t.hour,
                  &t.minute, &t.second, &n) != 6 ||
      static_cast<std::size_t>(n) != v.size())
    return false;
  t.centisecond = 0;
  return t.year >= 1980 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
         t.day <= days_in_month(t.year, t.month) && t.hour >= 0 && t.hour <= 23 &&
         t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 59;
}

std::string time_text(const LocalTime& t) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return buf;
}

struct Range {
  double lo, hi;
  bool lo_open;
  const char* says;
};

// The six numbers of a cell line, in order.
const Range CELL_VALUES[] = {
    {0.01, 2, true, "capacity factor must be above 0.01 and at most 2"},
    {0, 1e6, true, "resistance factor must be above 0 and at most 1000000"},
    {0, 1, false, "state of charge must be 0 to 1"},
    {-1, 1, false, "hysteresis must be -1 to 1"},
    {0, 1, false, "memory must be 0 to 1"},
    {0, 1, false, "memory level must be 0 to 1"},
};

}  // namespace

double seconds_between(const LocalTime& a, const LocalTime& b) {
  auto seconds = [](const LocalTime& t) {
    return static_cast<double>(days_from_civil(t.year, t.month, t.day)) * 86400.0 +
           t.hour * 3600.0 + t.minute * 60.0 + t.second + t.centisecond / 100.0;
  };
  return seconds(b) - seconds(a);
}

std::optional<PackState> parse_pack_state(const std::string& text, std::string* error) {
  PackState st;
  int line_no = 0;
  auto fail = [&](const std::string& what) -> std::optional<PackState> {
    if (error) *error = std::to_string(line_no) + ": " + what;
    return std::nullopt;
  };
  if (text.size() > MAX_FILE_BYTES) return fail("not a pack state: far too long");
  bool have_chem = false, have_cells = false, have_capacity = false, have_cycles = false;
  std::vector<std::optional<CellState>> cells;
  std::istringstream in(text);
  std::string raw;
  while (std::getline(in, raw)) {
    ++line_no;
    if (raw.size() > MAX_LINE) return fail("line too long");
    std::string s = raw;
    if (std::size_t hash = s.find('#'); hash != std::string::npos) s.resize(hash);
    s = trim(s);
    if (s.empty()) continue;
    std::size_t eq = s.find('=');
    if (eq == std::string::npos) return fail("expected key = value");
    std::string key = trim(s.substr(0, eq)), value = trim(s.substr(eq + 1));
    long n = 0;
    double x = 0;
    if (key == "chemistry") {
      if (have_chem) return fail("chemistry given twice");
      auto c = parse_chemistry(value);
      if (!c || value != chemistry_key(*c)) return fail("chemistry must be nicd, nimh, nimh-lsd or lead");
      st.chemistry = *c;
      have_chem = true;
    } else if (key == "cells") {
      if (have_cells) return fail("cells given twice");
      if (!to_int(value, n) || n < 1 || n > MAX_PACK_CELLS)
        return fail("cells must be 1 to " + std::to_string(MAX_PACK_CELLS));
      st.cells = static_cast<int>(n);
      have_cells = true;
      cells.assign(static_cast<std::size_t>(n), std::nullopt);
    } else if (key == "capacity") {
      if (have_capacity) return fail("capacity given twice");
      if (!to_number(value, x) || x < 1 || x > 1e6) return fail("capacity must be 1 to 1000000 mAh");
      st.rated_capacity_mah = x;
      have_capacity = true;
    } else if (key == "cycles") {
      if (have_cycles) return fail("cycles given twice");
      if (!to_number(value, x) || x < 0 || x > MAX_STATE_CYCLES)
        return fail("cycles must be 0 to 1000000");
      st.cycles = x;
      have_cycles = true;
    } else if (key == "saved") {
      if (st.saved) return fail("saved given twice");
      LocalTime t;
      if (!parse_time(value, t)) return fail("saved must be a date and time: YYYY-MM-DD HH:MM:SS");
      st.saved = t;
    } else if (key.rfind("cell ", 0) == 0) {
      if (!have_cells) return fail("cells must come before the cell lines");
      if (!to_int(trim(key.substr(5)), n) || n < 1 || n > st.cells)
        return fail("cell number must be 1 to " + std::to_string(st.cells));
      auto& slot = cells[static_cast<std::size_t>(n - 1)];
      if (slot) return fail("cell " + std::to_string(n) + " given twice");
      std::istringstream words(value);
      double v[6];
      std::string w;
      for (int k = 0; k < 6; ++k) {
        if (!(words >> w) || !to_number(w, v[k]))
          return fail("a cell line needs six numbers: capacity resistance soc hysteresis memory "
                      "memory_level");
        const Range& r = CELL_VALUES[k];
        if (v[k] > r.hi || v[k] < r.lo || (r.lo_open && v[k] == r.lo)) return fail(r.says);
      }
      if (words >> w) return fail("a cell line has six numbers, no more");
      slot = CellState{v[0], v[1], v[2], v[3], v[4], v[5]};
    } else {
      return fail("unknown key \"" + key + "\"");
    }
  }
  ++line_no;
  if (!have_chem) return fail("chemistry is missing");
  if (!have_cells) return fail("cells is missing");
  if (!have_capacity) return fail("capacity is missing");
  for (std::size_t k = 0; k < cells.size(); ++k) {
    if (!cells[k]) return fail("cell " + std::to_string(k + 1) + " is missing");
    st.cell.push_back(*cells[k]);
  }
  return st;
}

std::string pack_state_text(const PackState& st) {
  std::string s =
      "# zel simulated pack: written when the program ends, read at the next start\n"
      "chemistry = ";
  s += chemistry_key(st.chemistry);
  s += "\ncells = " + std::to_string(st.cells);
  s += "\ncapacity = " + number(st.rated_capacity_mah);
  s += "\ncycles = " + number(st.cycles);
  if (st.saved) s += "\nsaved = " + time_text(*st.saved);
  s += "\n# cell N = capacity resistance soc hysteresis memory memory_level\n";
  for (std::size_t k = 0; k < st.cell.size(); ++k) {
    const CellState& c = st.cell[k];
    s += "cell " + std::to_string(k + 1) + " =";
    for (double v : {c.capacity_factor, c.resistance_factor, c.soc, c.hysteresis, c.memory,
                     c.memory_level})
      s += " " + number(v);
    s += "\n";
  }
  return s;
}

std::optional<PackState> load_pack_state(const std::string& path, std::string* error,
                                         bool* missing) {
  if (missing) *missing = false;
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (status.type() == std::filesystem::file_type::not_found) {
    if (missing) *missing = true;
    if (error) *error = path + ": no such state file";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (status.type() != std::filesystem::file_type::regular || !in) {
    if (error) *error = path + ": cannot be read";
    return std::nullopt;
  }
  std::string text(MAX_FILE_BYTES + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  std::string why;
  auto st = parse_pack_state(text, &why);
  if (!st && error) *error = path + ":" + why;
  return st;
}

bool save_pack_state(const std::string& path, const PackState& state, std::string* error) {
  RewriteFailure failure;
  if (rewrite_file(path, pack_state_text(state), false, &failure)) return true;
  if (error) *error = path + ": cannot be written: " + std::strerror(failure.error);
  return false;
}

void rest_between_runs(PackState& state, const LocalTime& now, double celsius) {
  if (!state.saved) return;
  const double days = seconds_between(*state.saved, now) / 86400.0;
  if (!(days > 0)) return;
  const ChemistryParams& p = chemistry_params(state.chemistry);
  // As the cells lose it at rest: in proportion to their charge, doubling
  // every 10 K; the surface charge of lead acid fades with it.
  const double k = p.self_discharge_per_day * std::exp2((std::clamp(celsius, -40.0, 90.0) - 20) / 10);
  for (CellState& c : state.cell) {
    c.soc *= std::exp(-k * days);
    if (p.hysteresis_rest_h > 0) c.hysteresis *= std::exp(-days * 24 / p.hysteresis_rest_h);
  }
  state.saved = now;
}

}  // namespace zel::sim
