#include "serial_run_fixture.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "profile/profile_file.h"
#include "support/child_program.h"

namespace zel::test {

const char* const SMALL_PACKS =
    "[channel 1]\nchemistry = nimh\ncells = 4\ncapacity = 300\nsoc = 0.3\n"
    "[channel 2]\nchemistry = nimh\ncells = 4\ncapacity = 300\nsoc = 0.3\n";

namespace {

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

std::string text_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> words_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

bool number(const std::string& text, double& v) {
  char* end = nullptr;
  v = std::strtod(text.c_str(), &end);
  return !text.empty() && end == text.c_str() + text.size();
}

bool all_digits(const std::string& w) {
  return !w.empty() && std::all_of(w.begin(), w.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// The time of a record is its last whole number ("**zel_shut_off!!!" has it
// written straight after).
bool same_record(const std::string& a, const std::string& b, unsigned seconds, double capacity_share) {
  const std::string glued = "**zel_shut_off!!!";
  if (a.rfind(glued, 0) == 0 || b.rfind(glued, 0) == 0) {
    if (a.rfind(glued, 0) != 0 || b.rfind(glued, 0) != 0) return false;
    const std::string x = a.substr(glued.size()), y = b.substr(glued.size());
    return all_digits(x) && all_digits(y) && std::labs(std::stol(x) - std::stol(y)) <= static_cast<long>(seconds);
  }
  auto wa = words_of(a), wb = words_of(b);
  if (wa.size() != wb.size()) return false;
  int time = -1;
  for (int k = static_cast<int>(wa.size()) - 1; k >= 1 && time < 0; --k)
    if (all_digits(wa[static_cast<std::size_t>(k)])) time = k;
  for (std::size_t k = 0; k < wa.size(); ++k) {
    if (wa[k] == wb[k]) continue;
    double x = 0, y = 0;
    if (static_cast<int>(k) == time) {
      if (!all_digits(wb[k]) || std::labs(std::stol(wa[k]) - std::stol(wb[k])) > static_cast<long>(seconds))
        return false;
    } else if (wa[k].rfind("cap", 0) == 0 && wb[k].rfind("cap", 0) == 0 && number(wa[k].substr(3), x) &&
               number(wb[k].substr(3), y)) {
      if (std::fabs(x - y) > capacity_share * std::fabs(y)) return false;
    } else {
      return false;
    }
  }
  return true;
}

bool is_reading(const std::string& line) { return !line.empty() && std::isdigit(static_cast<unsigned char>(line[0])); }

}  // namespace

// The test's ending reads the channels once more and switches them off: on
// a slow port that takes a few seconds (at 16 ms of latency a conversion
// is twelve line delays, a quarter of a second, and every reading also
// measures the load current, to see that the unit obeys). The results page
// then takes one key and drops the rest typed ahead, so the keys after the
// second Esc wait for it.
std::string battery_test_keys(const std::string& results, bool pause) {
  return std::string("b @+5s ") + (pause ? "x " : "") + "@+1s " + results +
         " <Enter> y n fast <Enter> <Enter> y <Enter> x @+20m <Esc> @+1s <Esc> @+6s x @+1s <Esc>\n";
}

std::vector<std::string> file_lines(const std::string& path) {
  std::vector<std::string> out;
  std::istringstream in(text_of(path));
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

void SerialRunTest::SetUp() {
  PlatformTest::SetUp();
  const std::string dir = temp_dir();
  emu_dir_ = dir + "emu/";
  sim_dir_ = dir + "sim/";
  for (const std::string& d : {emu_dir_, sim_dir_}) {
    std::filesystem::create_directories(d);
    std::ofstream(d + "small.scn") << SMALL_PACKS;
    std::ofstream(d + "fast.bap", std::ios::binary) << profile_text(fast_profile());
  }
  // A real unit brings its calibration file; the simulated one its own.
  ASSERT_TRUE(write_unit_calibration(emu_dir_ + "small.scn", emu_dir_ + "ZEL.CAL"));
}

void SerialRunTest::settings_lines(const std::string& lines) {
  std::ofstream(emu_dir_ + "ZEL.INI") << "[general options]\n" << lines;
}

ProgramRun SerialRunTest::emulated(const std::string& keys, const std::string& words,
                                   const std::string& results) {
  EmulatedPort port;
  EXPECT_TRUE(port.ok());
  std::ofstream(emu_dir_ + "keys.txt") << keys;
  std::filesystem::remove(emu_dir_ + "unit.txt");
  ChildProgram::Options options;
  const bool own_scenario = words.find("scenario=") != std::string::npos;
  options.env = port.environment((own_scenario ? "" : "scenario=small.scn ") + words + " report=unit.txt");
  ChildProgram program({"--device", port.device(), "--keys", "keys.txt", "--dump-screen", "screen.txt"},
                       emu_dir_, options);
  EXPECT_TRUE(program.wait(std::chrono::seconds(120))) << "still running";
  return finish(program.status(), emu_dir_, results);
}

ProgramRun SerialRunTest::builtin(const std::string& keys, const std::string& results,
                                  const std::string& scenario) {
  std::ofstream(sim_dir_ + "keys.txt") << keys;
  ChildProgram program({"--device", "sim", "--speed", "max", "--scenario", scenario, "--keys", "keys.txt",
                        "--dump-screen", "screen.txt"},
                       sim_dir_);
  EXPECT_TRUE(program.wait(std::chrono::seconds(120))) << "still running";
  return finish(program.status(), sim_dir_, results);
}

ProgramRun SerialRunTest::finish(int status, const std::string& dir, const std::string& results) {
  ProgramRun r;
  r.status = status;
  r.screen = text_of(dir + "screen.txt");
  if (!results.empty()) r.results = file_lines(dir + results);
  for (const auto& line : file_lines(dir + "unit.txt")) {
    auto w = words_of(line);
    if (w.size() == 2) r.unit[w[0]] = w[1];
  }
  return r;
}

std::string compare_results(const std::vector<std::string>& a, const std::vector<std::string>& b,
                            const Tolerance& tolerance) {
  const double volts = tolerance.volts;
  const unsigned seconds = tolerance.seconds;
  const long near = static_cast<long>(tolerance.reading_seconds);
  const double capacity_share = tolerance.capacity_share;
  if (a.empty() || b.empty()) return "an empty results file";
  auto part = [](const std::vector<std::string>& f, std::vector<std::string>& header,
                 std::vector<std::string>& records, std::map<long, std::vector<double>>& readings,
                 std::vector<std::string>& table) {
    int where = 0;
    for (const auto& l : f) {
      if (where == 0 && l.rfind("*battery_test 1", 0) == 0) where = 1;
      if (l == "*cycle_start") where = 2;
      if (where == 0) {
        if (l.rfind("Battery test date", 0) != 0) header.push_back(l);
      } else if (where == 2) {
        table.push_back(l);
      } else if (is_reading(l)) {
        auto w = words_of(l);
        std::vector<double> values;
        for (std::size_t i = 1; i < w.size(); ++i) {
          double v = 0;
          number(w[i], v);
          values.push_back(v);
        }
        readings.emplace(std::stol(w[0]), values);
      } else if (!l.empty()) {
        records.push_back(l);
      }
    }
  };
  std::vector<std::string> ha, hb, ra, rb, ta, tb;
  std::map<long, std::vector<double>> va, vb;
  part(a, ha, ra, va, ta);
  part(b, hb, rb, vb, tb);
  if (ha != hb) return "the headers differ";
  if (ra.size() != rb.size()) return "records: " + std::to_string(ra.size()) + " and " + std::to_string(rb.size());
  for (std::size_t i = 0; i < ra.size(); ++i) {
    const std::string both = "'" + ra[i] + "' and '" + rb[i] + "'";
    if (!same_record(ra[i], rb[i], seconds, capacity_share)) return both;
  }
  // Each reading beside the other file's nearest in time.
  std::size_t common = 0;
  for (const auto& [t, values] : va) {
    auto it = vb.lower_bound(t - near);
    if (it == vb.end() || it->first > t + near) continue;
    if (auto next = std::next(it); next != vb.end() && next->first <= t + near &&
                                   std::labs(next->first - t) < std::labs(it->first - t))
      it = next;
    ++common;
    if (values.size() != it->second.size()) return "the reading at " + std::to_string(t) + " s";
    for (std::size_t k = 0; k < values.size(); ++k)
      if (std::fabs(values[k] - it->second[k]) > volts + 1e-9)
        return "the reading at " + std::to_string(t) + " s: " + std::to_string(values[k]) + " and " +
               std::to_string(it->second[k]) + " at " + std::to_string(it->first) + " s";
  }
  if (common * 10 < std::min(va.size(), vb.size()) * 9) return "too few readings at the same times";
  if (capacity_share == 0 && ta != tb) return "the cycle tables differ";
  return {};
}

}  // namespace zel::test
