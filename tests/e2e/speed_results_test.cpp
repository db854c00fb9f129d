// The speed of the simulated clock changes nothing in a test: the program
// runs the same key script at several speeds, as processes of their own,
// and every results file is the same but for its date line, with readings
// at the profile's period, and the simulated packs end in the same state.
// Channel 2 is on its 100 mA standard charge (a few ticks of the shared
// source's pattern) while channel 1 discharges.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_program.h"

namespace zel::test {
namespace {

const char* const SCENARIO =
    "[channel 1]\nchemistry = nimh\ncells = 6\ncapacity = 2000\nsoc = 0.5\n"
    "[channel 2]\nchemistry = nicd\ncells = 4\ncapacity = 1000\nsoc = 0.02\n";

// A flat pack's discharge ends at once; a minute's rest, then 100 mA.
const char* const STANDARD_100 =
    "VEREVI Battery Profile\n\n[General Description]\ndesc=4 cell NiCd, standard charge 100 mA\n"
    "rated_cap=1000mAh\ncell_type=0\nn_cells=4\nchan=998\nn_combined=1\n\n[Discharge Parameters]\n"
    "cell_co_vpc=1.050000\ncell_fc_vpc=1.350000\nrload=0.000000\niload=500\nperiod_dis=10\n\n"
    "[Charge Parameters]\ncharge_type=0\nrecover_sec=60\ncharge_quick_min=0\ncharge_stand_min=300\n"
    "isource_quick=1\nisource_stand=100\nisource_trick=20\nfloat_charge=1.600000\nfloat_trick=1.500000\n"
    "period_charge=30\ndelta_peak_v=0.000000\ninflection=0\ndelta_peak_min_sec=0\nwrite_extemp=0\n"
    "write_current=0\n";

const char* const KEYS =
    "b RUN <Enter> y y nimh2000 <Enter> std100 <Enter> <Enter> <Enter> y \"speeds\" <Enter> x\n"
    "@+10m <Esc> @+1s <Esc> @+1s x @+1s <Esc>\n";

std::string text_of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The results file without its date line, which follows the clock's start.
std::string without_date(const std::string& text, bool* had_date) {
  std::string out;
  *had_date = false;
  for (const auto& l : lines_of(text)) {
    if (l.rfind("Battery test date ", 0) == 0) {
      *had_date = true;
      continue;
    }
    out += l + "\n";
  }
  return out;
}

// The first line where two texts differ, for the failure message.
std::string first_difference(const std::string& a, const std::string& b) {
  const auto la = lines_of(a), lb = lines_of(b);
  for (std::size_t i = 0; i < std::max(la.size(), lb.size()); ++i) {
    const std::string x = i < la.size() ? la[i] : "<end>", y = i < lb.size() ? lb[i] : "<end>";
    if (x != y) return "line " + std::to_string(i + 1) + ": \"" + x + "\" against \"" + y + "\"";
  }
  return "none";
}

TEST(SpeedOfTheClock, SameResultsFileAndPacksAtEverySpeed) {
  const auto root = std::filesystem::temp_directory_path() / ("zel-speeds-" + std::to_string(::getpid()));
  const std::vector<std::string> speeds = {"max", "600", "30000", "1000000"};
  std::vector<std::unique_ptr<ChildProgram>> runs;
  for (const auto& speed : speeds) {
    const auto dir = root / speed;
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "two.scn") << SCENARIO;
    std::ofstream(dir / "std100.bap") << STANDARD_100;
    std::ofstream(dir / "keys.txt") << KEYS;
    std::filesystem::copy_file(std::string(ZEL_SOURCE_DIR) + "/data/nimh2000.bap", dir / "nimh2000.bap");
    runs.push_back(std::make_unique<ChildProgram>(
        std::vector<std::string>{"--device", "sim", "--speed", speed, "--scenario", "two.scn", "--keys",
                                 "keys.txt", "--sim-trace", "trace.csv"},
        dir.string()));
  }
  std::string reference, reference_trace;
  for (std::size_t i = 0; i < speeds.size(); ++i) {
    SCOPED_TRACE("--speed " + speeds[i]);
    const auto dir = root / speeds[i];
    ASSERT_TRUE(runs[i]->wait(std::chrono::seconds(120)));
    EXPECT_EQ(runs[i]->status(), 0) << text_of(dir / "stderr.txt");
    bool dated = false;
    const std::string results = without_date(text_of(dir / "RUN.ZEL"), &dated);
    EXPECT_TRUE(dated);
    const std::string trace = text_of(dir / "trace.csv");
    if (i == 0) {
      reference = results;
      reference_trace = trace;
      // The reference itself: ten minutes of readings every 10 s, channel
      // 2 charging through them.
      unsigned long previous = 0, readings = 0;
      for (const auto& l : lines_of(results))
        if (!l.empty() && std::isdigit(static_cast<unsigned char>(l[0]))) {
          const unsigned long t = std::stoul(l);
          if (previous != 0) {
            EXPECT_EQ(t - previous, 10u) << l;
          }
          previous = t;
          ++readings;
        }
      EXPECT_GE(readings, 59u);
      EXPECT_NE(results.find("*charge_standard 1 1 61\n"), std::string::npos) << results;
      continue;
    }
    EXPECT_TRUE(results == reference) << "first difference at " << first_difference(reference, results);
    // The packs went through the same seconds: the same charge, the same
    // voltages, the same heat.
    EXPECT_TRUE(trace == reference_trace) << "first difference at "
                                          << first_difference(reference_trace, trace);
  }
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace zel::test
