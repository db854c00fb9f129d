#include "whole_test_fixture.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "link/line_protocol.h"
#include "profile/profile_file.h"
#include "support/test_platform.h"

namespace zel::test {

const char* const SMALL_PACKS =
    "[channel 1]\nchemistry = nimh\ncells = 4\ncapacity = 300\nsoc = 0.3\n"
    "[channel 2]\nchemistry = nimh\ncells = 4\ncapacity = 300\nsoc = 0.3\n";

BatteryProfile fast_profile() {
  BatteryProfile p;
  p.desc = "4 cell 300mAh NiMH, fast";
  p.rated_cap = 300;
  p.cell_type = NIMH;
  p.n_cells = 4;
  p.cell_co_vpc = 1.0f;
  p.cell_fc_vpc = 1.35f;
  p.iload = 1000;
  p.period_dis = 10;
  p.charge_type = CHARGE_TIMED;
  p.recover_sec = 30;
  p.charge_quick_min = 10;
  p.charge_stand_min = 3;
  p.isource_quick = 600;
  p.isource_stand = 150;
  p.isource_trick = 30;
  p.period_charge = 20;
  p.float_charge = 1.6f;
  p.float_trick = 1.5f;
  return p;
}

void WholeTestRun::SetUp() {
  ProgramRunTest::SetUp();
  // A unit of its own for every run, built from this run's scenario.
  reset_line_protocol();
  std::ofstream("small.scn") << SMALL_PACKS;
  write_profile("fast.bap", fast_profile());
  // The example profiles where the program keeps its own.
  for (const char* name : {"nimh2000.bap", "nicd1000.bap"})
    std::filesystem::copy_file(std::string(ZEL_SOURCE_DIR) + "/data/" + name, dir_ + "prog/" + name);
}

void WholeTestRun::write_profile(const std::string& name, const BatteryProfile& p) {
  std::ofstream(name, std::ios::binary) << profile_text(p);
}

void WholeTestRun::TearDown() {
  reset_line_protocol();
  ProgramRunTest::TearDown();
}

int WholeTestRun::run(const std::string& keys, const std::vector<std::string>& more_args) {
  type(keys);
  std::vector<std::string> args{"--device", "sim", "--speed", "max", "--scenario", scenario};
  args.insert(args.end(), more_args.begin(), more_args.end());
  return run_whole_program(args);
}

std::string text_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines_of(const std::string& path) {
  std::vector<std::string> out;
  std::istringstream in(text_of(path));
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

std::vector<std::string> record_kinds(const std::vector<std::string>& lines) {
  static const std::regex kind(R"(^(\*[a-z_]+) +([01]) .*)");
  std::vector<std::string> out;
  std::smatch m;
  for (const auto& l : lines)
    if (l.rfind("*battery_profile", 0) != 0 && std::regex_match(l, m, kind)) out.push_back(m[1].str() + " " + m[2].str());
  return out;
}

std::vector<std::string> records_of(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& l : lines)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

std::string line_before(const std::vector<std::string>& lines, const std::string& line) {
  for (std::size_t i = 1; i < lines.size(); ++i)
    if (lines[i] == line) return lines[i - 1];
  return "<none>";
}

namespace {

bool matches(const std::string& line, const std::vector<std::regex>& forms, std::smatch* m = nullptr) {
  std::smatch local;
  for (const auto& f : forms)
    if (std::regex_match(line, m ? *m : local, f)) return true;
  return false;
}

}  // namespace

std::string check_results_format(const std::vector<std::string>& lines, int positions, int additional) {
  const std::vector<std::regex> header = {
      std::regex(R"(desc .{1,60})"),
      std::regex(R"(channel [01] 1)"),
      std::regex(R"(cut_off_voltage [01] \d+\.\d+V/cell)"),
      std::regex(R"(n_cells [01] \d+)"),
      std::regex(R"(I_load [01] \d+\.\d{3}mA)"),
      std::regex("R_load [01] \\d+\\.\\d{3}\xEA"),
      std::regex(R"(range_v [01] [01] \d+\.\d{3}V)"),
      std::regex(R"(q_current [01] [01] \d+\.\d{6}mA)"),
      std::regex(R"(charge_type [01] (CC|CV|PK|None))"),
      std::regex(R"(bp_fn [01] .*)"),
      std::regex(R"(bp_desc [01] .*)"),
      std::regex(R"(combined [01] [01])"),
      std::regex(R"(serial_number \d+)"),
      std::regex(R"(additional \d (temperature|current|slope-mV/min) \d+)"),
  };
  // Each with the time in its first group.
  const std::vector<std::regex> records = {
      std::regex(R"(\*discharge       1 [01] (\d+))"),
      std::regex(R"(\*discharge       0 [01] (\d+)( f_exit  cap| cap)\d+\.\d{3})"),
      std::regex(R"(\*charge_quick    1 [01] (\d+))"),
      std::regex(R"(\*charge_quick    0 [01] (\d+) (f|ov|to|fv|in|pk|tp)_exit)"),
      std::regex(R"(\*charge_standard 1 [01] (\d+))"),
      std::regex(R"(\*charge_standard 0 [01] (\d+)( f_exit| i_exit| t_exit)? cap\d+\.\d{3})"),
      std::regex(R"(\*charge_trickle  [01] [01] (\d+))"),
      std::regex(R"(\*\*zel_shut_off!!!(\d+))"),
      std::regex(R"(\*\*A/D_error [01] (\d+))"),
      std::regex(R"(\*\*zel_disobeyed [01] (\d+) (busy|current -?\d+\.\d{3} -?\d+\.\d{3}))"),
      std::regex(R"(\*load_change_o[tc] [01] \d+\.\d{3} -?\d+\.\d{3} (\d+))"),
      std::regex(R"(\*load_change_ov [01] 0 (\d+))"),
  };
  std::string reading_form = R"((\d+) )";
  for (int i = 0; i < positions; ++i) reading_form += R"(-?\d+\.\d{3} )";
  for (int i = 0; i < additional; ++i) reading_form += R"(-?\d+\.\d )";
  const std::regex reading(reading_form);
  const std::regex date(R"(Battery test date \d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2})");
  const std::regex summary(
      R"((ch[12](, ch[12])*,? \*\*incomplete discharge; )?(ch[12](, ch[12])*,? \*\*A/D errors;)?)");

  std::size_t i = 0;
  auto at = [&](std::size_t k) { return "line " + std::to_string(k + 1) + ": \"" + (k < lines.size() ? lines[k] : "<end>") + "\""; };
  auto expect = [&](const std::string& text) { return i < lines.size() && lines[i] == text ? (++i, true) : false; };
  if (!expect("Zelotron Data File") || !expect("") || !expect("identification 030") ||
      !expect("model VEREVI by Quorvex Technologies Inc."))
    return at(i);
  for (; i < lines.size() && !std::regex_match(lines[i], date); ++i) {
    if (lines[i].empty() && i + 1 < lines.size() && lines[i + 1].rfind("*battery_profile 1 ", 0) == 0) {
      // A profile copy: its lines as they are, up to its end.
      for (i += 2; i < lines.size() && lines[i] != "*battery_profile 0"; ++i) {
      }
      if (++i >= lines.size() || !lines[i].empty()) return at(i);
      continue;
    }
    if (!matches(lines[i], header)) return at(i);
  }
  if (i == lines.size()) return at(i);
  ++i;
  if (!expect("") || !expect("*battery_test 1 0")) return at(i);
  unsigned long last_record = 0, last_reading = 0;
  for (; i < lines.size() && lines[i].rfind("*battery_test 0 ", 0) != 0; ++i) {
    std::smatch m;
    if (std::regex_match(lines[i], m, reading)) {
      unsigned long t = std::stoul(m[1].str());
      if (t <= last_reading || t < last_record) return at(i) + " out of time order";
      last_reading = t;
    } else if (matches(lines[i], records, &m)) {
      unsigned long t = std::stoul(m[1].str());
      if (t < last_record || t < last_reading) return at(i) + " out of time order";
      last_record = t;
    } else if (lines[i].rfind("**", 0) != 0) {  // the diagnostics page
      return at(i);
    }
  }
  if (i == lines.size()) return at(i);
  if (std::stoul(lines[i].substr(16)) < std::max(last_record, last_reading)) return at(i);
  ++i;
  if (!expect("")) return at(i);
  if (i < lines.size() && lines[i] != "*cycle_start") {
    if (lines[i].empty() || !std::regex_match(lines[i], summary)) return at(i);
    ++i;
  }
  if (!expect("*cycle_start")) return at(i);
  while (i < lines.size() && lines[i] != "*cycle_end") ++i;
  if (!expect("*cycle_end")) return at(i);
  if (i != lines.size()) return at(i) + " after the end";
  return {};
}

}  // namespace zel::test
