// Whole runs of the built program against the emulated serial port (its own
// serial code, on its real clock, which the emulator runs on a virtual time
// line), beside the same runs on the built-in simulated unit under the
// fastest simulated clock; and the comparison of what they left.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/emulated_port.h"
#include "support/test_platform.h"

namespace zel::test {

// Both channels with a 4 cell 300 mAh NiMH pack at 30 % charge.
extern const char* const SMALL_PACKS;

// A battery test on SMALL_PACKS with the profile "fast" (1000 mA discharge,
// 10 min quick and 3 min standard charge), ended after 20 minutes; "<PAUSE>"
// stands where a note at the opening waits for a key.
std::string battery_test_keys(const std::string& results, bool pause);

struct ProgramRun {
  int status = -1;
  std::string screen;                      // the last screen (--dump-screen)
  std::vector<std::string> results;        // the results file's lines
  std::map<std::string, std::string> unit; // the emulated unit's report
};

class SerialRunTest : public PlatformTest {
 protected:
  void SetUp() override;

  // The program on the emulated port: `words` for the emulator (latency=…,
  // pull=…), the scenario small.scn unless they name another.
  ProgramRun emulated(const std::string& keys, const std::string& words = "",
                      const std::string& results = "");
  // The same on the built-in simulated unit, in a folder of its own.
  ProgramRun builtin(const std::string& keys, const std::string& results = "",
                     const std::string& scenario = "small.scn");

  // A settings file for the emulated runs.
  void settings_lines(const std::string& lines);

  std::string emu_dir_, sim_dir_;

 private:
  ProgramRun finish(int status, const std::string& dir, const std::string& results);
};

std::vector<std::string> file_lines(const std::string& path);

// How far two results files of the same test may differ.
struct Tolerance {
  double volts = 0;              // a reading from the other's
  unsigned seconds = 0;          // the time of a record
  unsigned reading_seconds = 0;  // of the other's reading it is compared with
  double capacity_share = 0;     // a capacity, of the other's
};

// "" when they agree: the header alike but for the date, the same records
// at the same times, capacities alike, each reading beside the other's
// nearest in time, and with no tolerance the same cycle table.
std::string compare_results(const std::vector<std::string>& a, const std::vector<std::string>& b,
                            const Tolerance& tolerance);

}  // namespace zel::test
