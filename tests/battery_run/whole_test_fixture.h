// Whole battery tests through the program, in-process on the simulated
// unit under the fastest simulated clock, with key scripts; and the check
// of a results file against its format, line by line.
#pragma once

#include <string>
#include <vector>

#include "profile/battery_profile.h"
#include "support/program_run.h"

namespace zel::test {

// A 4 cell NiMH profile whose cycle takes minutes on the packs of
// SMALL_PACKS: 1000 mA discharge to 1.0 V per cell, 30 s rest, 10 min at
// 600 mA, 3 min at 150 mA, trickle 30 mA; readings every 10 s, then 20 s.
BatteryProfile fast_profile();

// Both channels with a 4 cell 300 mAh NiMH pack at 30 % charge.
extern const char* const SMALL_PACKS;

class WholeTestRun : public ProgramRunTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A profile file in the current folder, made by the program's writer.
  void write_profile(const std::string& name, const BatteryProfile& p);
  // The whole program on SMALL_PACKS (or `scenario` when given) with the
  // keys; its exit status.
  int run(const std::string& keys, const std::vector<std::string>& more_args = {});
  std::string scenario = "small.scn";
};

std::vector<std::string> lines_of(const std::string& path);
std::string text_of(const std::string& path);
// The record lines of a results file, by their keyword, e.g.
// {"*discharge 1", "*discharge 0", ...} ("*discharge       1 0 5" gives
// "*discharge 1"; "*battery_test 0 99" gives "*battery_test 0").
std::vector<std::string> record_kinds(const std::vector<std::string>& lines);
// The lines that begin with prefix.
std::vector<std::string> records_of(const std::vector<std::string>& lines, const std::string& prefix);
// The line just before the first one equal to `line`, or "<none>".
std::string line_before(const std::vector<std::string>& lines, const std::string& line);

// Checks a results file line by line: the header, the date line, the start
// record, record and reading lines in time order (readings with so many
// voltages and additional values), the end record, the summary line, the
// cycle table. Empty when it holds; else the first line that does not.
std::string check_results_format(const std::vector<std::string>& lines, int positions,
                                 int additional = 0);

}  // namespace zel::test
