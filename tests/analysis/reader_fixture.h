// Helpers of the reader tests: results files written for the purpose, the
// fixture files, and a record opened on them on the simulated platform.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "analysis/results_data.h"
#include "analysis/results_reader.h"
#include "platform/console.h"
#include "settings/settings.h"
#include "support/test_platform.h"

namespace zel::test {

inline std::string fixture_path(const std::string& name) {
  return std::string(ZEL_SOURCE_DIR) + "/tests/analysis/fixtures/" + name;
}

inline std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_whole(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The header of a test on these unit channels (in position order), up to
// and including the start line.
inline std::string results_header(const std::vector<int>& channels, const std::string& extra = "",
                                  const std::string& identification = "030") {
  std::string h = "Zelotron Data File\n\nidentification " + identification +
                  "\nmodel VEREVI by Quorvex Technologies Inc.\n";
  for (int c : channels) h += "channel " + std::to_string(c) + " 1\n";
  for (int c : channels) h += "cut_off_voltage " + std::to_string(c) + " 1.000V/cell\n";
  for (int c : channels) h += "n_cells " + std::to_string(c) + " 4\n";
  for (int c : channels) h += "charge_type " + std::to_string(c) + " PK\n";
  for (int c : channels)
    h += "bp_fn " + std::to_string(c) + " p" + std::to_string(c + 1) + ".bap\nbp_desc " +
         std::to_string(c) + " \n";
  h += "serial_number 42\n" + extra + "Battery test date 2026/12/22 09:00:00\n\n*battery_test 1 0\n";
  return h;
}

// Reading lines every `step` seconds from `from` to `to` (both included),
// each with one voltage per position.
inline std::string readings(int from, int to, int step, std::vector<double> volts) {
  std::string s;
  for (int t = from; t <= to; t += step) {
    s += std::to_string(t) + " ";
    for (double v : volts) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.3f ", v);
      s += buf;
    }
    s += "\n";
  }
  return s;
}

// One cycle of channel c: discharge [d0, d1], quick [q0, q1], standard
// [q1, s1], with reading lines every 10 s inside each phase.
inline std::string cycle(int c, int d0, int d1, int q0, int q1, int s1, double dis_cap = 500,
                         double chg_cap = 600) {
  std::string ch = " " + std::to_string(c) + " ";
  char cap[64];
  std::string s = "*discharge       1" + ch + std::to_string(d0) + "\n";
  s += readings(d0, d1 - 1, 10, {5.0});
  std::snprintf(cap, sizeof cap, " cap%.3f", dis_cap);
  s += "*discharge       0" + ch + std::to_string(d1) + cap + "\n";
  s += readings(d1, q0 - 1, 10, {4.5});
  s += "*charge_quick    1" + ch + std::to_string(q0) + "\n";
  s += readings(q0, q1 - 1, 10, {5.5});
  s += "*charge_quick    0" + ch + std::to_string(q1) + " pk_exit\n";
  s += "*charge_standard 1" + ch + std::to_string(q1) + "\n";
  s += readings(q1, s1 - 1, 10, {5.6});
  std::snprintf(cap, sizeof cap, " cap%.3f", chg_cap);
  s += "*charge_standard 0" + ch + std::to_string(s1) + cap + "\n";
  return s;
}

class ReaderTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    dir_ = temp_dir();
    settings = &settings_;
    r_ = std::make_unique<ResultsData>();
  }
  void TearDown() override {
    r_.reset();
    settings = nullptr;
    PlatformTest::TearDown();
  }

  ResultsData& r() { return *r_; }

  // Writes the file into the test's folder and opens it.
  void open_text(const std::string& text, const std::string& name = "test.ZEL") {
    write_whole(dir_ + name, text);
    ASSERT_TRUE(open_results_file(r(), dir_ + name));
  }
  void open_fixture(const std::string& name) { ASSERT_TRUE(open_results_file(r(), fixture_path(name))); }

  // Header and cycles; the result of the first step that does not go on.
  int read_to_cycles() {
    int rc = read_results_header(r());
    return rc != READ_GO_ON ? rc : read_cycles(r());
  }
  // Every step up to the range, with the answers typed first.
  int read_to_range(const std::string& answers) {
    type(answers);
    int rc = read_to_cycles();
    if (rc != READ_GO_ON) return rc;
    try {
      return select_range(r());
    } catch (const KeysRanOut&) {
      ADD_FAILURE() << "still asking after " << answers << "\n" << console_text_.str() << screen();
      return READ_ESC;
    }
  }

  // What the steps write to the console, from now on, as text.
  std::ostringstream& capture() {
    r().console = &console_text_;
    console_text_.str("");
    return console_text_;
  }

  std::string errors() const { return standard_error_copy(); }
  // The screen's rows as one text, trailing blanks dropped.
  std::string screen() const {
    std::string s;
    for (int i = 1; i <= 25; ++i) s += row(i) + "\n";
    return s;
  }

  Settings settings_;
  std::string dir_;
  std::unique_ptr<ResultsData> r_;
  std::ostringstream console_text_;
};

inline bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The program itself, as a script runs it: its exit status and what it
// wrote on its standard output and error.
struct ProgramRun {
  int status;
  std::string out;
};
inline ProgramRun run_zel(const std::string& args) {
  std::string command = std::string("'") + ZEL_BINARY + "' " + args + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  ProgramRun r{-1, ""};
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace zel::test
