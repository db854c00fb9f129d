// The built program at the edges of the system: a disk (a file-size limit)
// that is full at the start, fills during the test or stays full; a trace
// on a full disk; the readers under the same limit or into a closed pipe;
// two programs offered one results file; the null device under any name.
// Nothing written is lost, the file reads as the test ran, and the unit
// ends switched off.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "analysis/batch_exports.h"
#include "battery_run/results_file.h"
#include "link/line_protocol.h"
#include "support/child_program.h"
#include "whole_test_fixture.h"

namespace zel::test {
namespace {

constexpr unsigned LOADS_AND_CHARGERS = 0x11FF;

// Two cycles of the fast profile on channel 1, then trickle until the end.
const char* const TWO_CYCLES =
    "b RUN <Enter> y n fast <Enter> 2 <Enter> y \"full disk\" <Enter> x @+45m <Esc> @+1s <Esc> @+1s x "
    "@+1s <Esc>\n";

const std::vector<std::string> TWO_CYCLES_RECORDS = {
    "*battery_test 1",    "*discharge 1",       "*discharge 0",       "*charge_quick 1",
    "*charge_quick 0",    "*charge_standard 1", "*charge_standard 0", "*discharge 1",
    "*discharge 0",       "*charge_quick 1",    "*charge_quick 0",    "*charge_standard 1",
    "*charge_standard 0", "*charge_trickle 1",  "*charge_trickle 0",  "*battery_test 0"};

// The program with its trace on a pipe that the test reads: it runs no
// further ahead of the test than a pipe of one page lets it.
class TracedProgram {
 public:
  TracedProgram(const std::string& dir, std::optional<rlim_t> limit) {
    ChildProgram::Options o;
    o.stdout_to_pipe = true;
    o.file_size_limit = limit;
    program_ = std::make_unique<ChildProgram>(
        std::vector<std::string>{"--device", "sim", "--speed", "max", "--scenario", "small.scn", "--keys",
                                 "keys.txt", "--sim-trace", "/dev/stdout"},
        dir, o);
  }
  // Reads the trace until simulated second `t`; false when it ended first.
  bool read_until(double t) {
    std::string line;
    while (program_->read_line(line)) {
      if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
      last_ = line;
      if (std::stod(line) >= t) return true;
    }
    return false;
  }
  // To its end: the control word of the last row, the one written when the
  // program ended (its time has decimals).
  unsigned last_word() {
    read_until(1e12);
    const auto comma = last_.find(',');
    EXPECT_NE(last_.substr(0, comma).find('.'), std::string::npos) << last_;
    return comma == std::string::npos ? 0xFFFF : static_cast<unsigned>(std::stoul(last_.substr(comma + 1, 4), nullptr, 16));
  }
  ChildProgram& program() { return *program_; }

 private:
  std::unique_ptr<ChildProgram> program_;
  std::string last_;
};

// The phase of every reading line, by the records before it, as a reader
// must see it.
std::vector<std::string> phases_by_records(const std::vector<std::string>& lines) {
  const std::pair<const char*, const char*> phase_of[] = {
      {"*discharge       1 ", "discharge"}, {"*discharge       0 ", "recovery"},
      {"*charge_quick    1 ", "quick"},     {"*charge_quick    0 ", ""},
      {"*charge_standard 1 ", "standard"},  {"*charge_standard 0 ", ""},
      {"*charge_trickle  1 ", "trickle"},   {"*charge_trickle  0 ", ""}};
  std::vector<std::string> out;
  std::string phase;
  bool body = false;
  for (const auto& l : lines) {
    if (l.rfind("*battery_test ", 0) == 0) body = l == "*battery_test 1 0";
    for (const auto& [record, name] : phase_of)
      if (l.rfind(record, 0) == 0) phase = name;
    if (body && !l.empty() && std::isdigit(static_cast<unsigned char>(l[0]))) out.push_back(phase);
  }
  return out;
}

// The phase column of `zel --csv`.
std::vector<std::string> phases_read(const std::string& file) {
  std::ostringstream csv, err;
  EXPECT_EQ(csv_command(file, "-", csv, err), 0) << err.str();
  std::vector<std::string> out;
  std::istringstream in(csv.str());
  std::string row;
  std::getline(in, row);
  EXPECT_EQ(row.rfind("seconds,ch1_volts,ch1_phase", 0), 0u) << row;
  // The phase is the third column; the columns after it may grow.
  auto third = [](const std::string& r) {
    const auto a = r.find(',');
    const auto b = r.find(',', a + 1);
    const auto c = r.find(',', b + 1);
    return r.substr(b + 1, c == std::string::npos ? std::string::npos : c - b - 1);
  };
  while (std::getline(in, row)) out.push_back(third(row));
  return out;
}

unsigned long first_reading(const std::vector<std::string>& lines) {
  for (const auto& l : lines)
    if (!l.empty() && std::isdigit(static_cast<unsigned char>(l[0]))) return std::stoul(l);
  return 0;
}

// The longest span between two reading lines of the test.
unsigned long longest_gap(const std::vector<std::string>& lines) {
  unsigned long gap = 0, previous = 0;
  for (const auto& l : lines)
    if (!l.empty() && std::isdigit(static_cast<unsigned char>(l[0]))) {
      const unsigned long t = std::stoul(l);
      if (previous) gap = std::max(gap, t - previous);
      previous = t;
    }
  return gap;
}

class WholeTestEdgesTest : public WholeTestRun {
 protected:
  void SetUp() override {
    WholeTestRun::SetUp();
    std::ofstream("keys.txt") << TWO_CYCLES;
  }
  // The file reads as the whole test: every record, in order, and every
  // reading in the phase the records give it.
  void expect_whole_test(const std::vector<std::string>& lines) {
    EXPECT_EQ(check_results_format(lines, 1), "");
    EXPECT_EQ(record_kinds(lines), TWO_CYCLES_RECORDS);
    EXPECT_EQ(phases_read("RUN.ZEL"), phases_by_records(lines));
    std::ostringstream report, err;
    EXPECT_EQ(report_command("RUN.ZEL", report, err), 0) << err.str();
  }
};

TEST_F(WholeTestEdgesTest, ADiskFullAtTheStartGetsTheHeaderAndTheRecordsFirstOnceThereIsRoom) {
  TracedProgram run(dir_, 0);
  ASSERT_TRUE(run.read_until(300));
  EXPECT_EQ(text_of("RUN.ZEL"), "");
  ASSERT_TRUE(run.program().set_file_size_limit(RLIM_INFINITY));
  EXPECT_EQ(run.last_word() & LOADS_AND_CHARGERS, 0u);
  ASSERT_TRUE(run.program().wait());
  EXPECT_EQ(run.program().status(), 0);
  const auto lines = lines_of("RUN.ZEL");
  expect_whole_test(lines);
  // Only the readings of the full disk were dropped.
  EXPECT_GE(first_reading(lines), 300u);
  EXPECT_EQ(text_of("stderr.txt"), "");
}

TEST_F(WholeTestEdgesTest, RecordLinesWrittenWhileTheDiskIsFullWaitForRoom) {
  // Full during the first quick charge, room again during the second
  // discharge: the end of the first charge and the start of the second
  // cycle come late, but in order.
  TracedProgram run(dir_, 700);
  ASSERT_TRUE(run.read_until(1000));
  ASSERT_LE(std::filesystem::file_size("RUN.ZEL"), 700u);
  ASSERT_TRUE(run.program().set_file_size_limit(RLIM_INFINITY));
  EXPECT_EQ(run.last_word() & LOADS_AND_CHARGERS, 0u);
  ASSERT_TRUE(run.program().wait());
  EXPECT_EQ(run.program().status(), 0);
  const auto lines = lines_of("RUN.ZEL");
  expect_whole_test(lines);
  EXPECT_GT(longest_gap(lines), 400u);  // the readings of the full disk
}

TEST_F(WholeTestEdgesTest, ADiskThatStaysFullEndsTheTestAsUsualAndSaysWhatWasLost) {
  // As `prlimit --fsize=1500 zel ... --sim-trace /dev/stdout | cat`.
  TracedProgram run(dir_, 1500);
  EXPECT_EQ(run.last_word() & LOADS_AND_CHARGERS, 0u);
  ASSERT_TRUE(run.program().wait());
  EXPECT_EQ(run.program().status(), 0);
  const std::string text = text_of("RUN.ZEL");
  ASSERT_FALSE(text.empty());
  EXPECT_LE(text.size(), 1500u);
  EXPECT_EQ(text.back(), '\n');  // whole lines only
  const std::string err = text_of("stderr.txt");
  EXPECT_EQ(err.rfind("Disk Full.  ", 0), 0u) << err;
  EXPECT_NE(err.find(" lines could not be written to \"RUN.ZEL\".\n"), std::string::npos) << err;
}

TEST_F(WholeTestEdgesTest, ATraceOnAFullDiskStopsWithWholeRowsAndTheChargeGoesOn) {
  // A charge-only run: nothing but the trace is written.
  std::ofstream("keys.txt") << "j y n fast <Enter> @+15m <Esc> @+1s <Esc> @+1s x @+1s <Esc>\n";
  ChildProgram::Options o;
  o.file_size_limit = 1000;
  ChildProgram charge({"--device", "sim", "--speed", "max", "--scenario", "small.scn", "--keys", "keys.txt",
                       "--sim-trace", "trace.csv"},
                      dir_, o);
  ASSERT_TRUE(charge.wait());
  EXPECT_EQ(charge.status(), 0);
  EXPECT_EQ(text_of("stderr.txt"), "zel: cannot write the trace trace.csv: File too large\n");
  const std::string trace = text_of("trace.csv");
  ASSERT_GT(trace.size(), 500u);
  EXPECT_LE(trace.size(), 1000u);
  EXPECT_EQ(trace.back(), '\n');
  for (const auto& row : lines_of("trace.csv")) EXPECT_EQ(std::count(row.begin(), row.end(), ','), 11) << row;
}

TEST_F(WholeTestEdgesTest, TheReadersEndWithStatusOneOnAFullDiskOrAClosedPipe) {
  std::ofstream("keys.txt") << "b DONE <Enter> y n fast <Enter> <Enter> y <Enter> x @+20m <Esc> @+1s <Esc> @+1s x "
                               "@+1s <Esc>\n";
  ChildProgram test({"--device", "sim", "--speed", "max", "--scenario", "small.scn", "--keys", "keys.txt"}, dir_);
  ASSERT_TRUE(test.wait());
  ASSERT_EQ(test.status(), 0);
  ChildProgram::Options limited;
  limited.file_size_limit = 100;
  ChildProgram::Options closed;
  closed.stdout_reader_gone = true;
  const std::pair<std::vector<std::string>, ChildProgram::Options> cases[] = {
      {{"--csv", "out.csv", "DONE.ZEL"}, limited},
      {{"--plot", "out.png", "DONE.ZEL"}, limited},
      {{"--csv", "-", "DONE.ZEL"}, closed},
      {{"--report", "DONE.ZEL"}, closed},
  };
  for (const auto& [args, options] : cases) {
    SCOPED_TRACE(args.front());
    ChildProgram reader(args, dir_, options);
    ASSERT_TRUE(reader.wait());
    EXPECT_EQ(reader.status(), 1);
  }
}

TEST_F(WholeTestEdgesTest, AFileThatAnotherTestIsWritingIsNeverOfferedForOverwriting) {
  std::ofstream("first.txt") << "b RUN <Enter> y n fast <Enter> <Enter> y \"first\" <Enter> x @+100h <Esc>\n";
  ChildProgram first({"--device", "sim", "--speed", "100", "--scenario", "small.scn", "--keys", "first.txt"}, dir_);
  ASSERT_TRUE(wait_for([&] { return records_of(lines_of("RUN.ZEL"), "*battery_test 1 0").size() == 1; }));

  // The second program is told, and asked for another name.
  EXPECT_EQ(run("b RUN <Enter> @+1s SECOND <Enter> y n fast <Enter> <Enter> y \"second\" <Enter> x @+10m <Esc> "
                "@+1s <Esc> @+1s x @+1s <Esc>"),
            EXIT_OK);
  EXPECT_EQ(check_results_format(lines_of("SECOND.ZEL"), 1), "");
  first.signal(SIGTERM);
  ASSERT_TRUE(first.wait());
  EXPECT_EQ(first.status(), 128 + SIGTERM);
  const auto lines = lines_of("RUN.ZEL");
  EXPECT_EQ(check_results_format(lines, 1), "");
  EXPECT_EQ(records_of(lines, "desc "), std::vector<std::string>{"desc first"});
}

TEST_F(WholeTestEdgesTest, TheMessageForAFileInUseAndTheNameAskedAgain) {
  ResultsFile other;  // another test's file
  ASSERT_EQ(other.open_new("BUSY.ZEL"), ResultsFile::OpenResult::Opened);
  EXPECT_EQ(run("b BUSY <Enter>"), KEYS_RAN_OUT_STATUS);
  EXPECT_NE(screen_text().find("File name \"BUSY.ZEL\" is being written by another battery test.\n"
                               "Choose another name.\n"
                               "\n"
                               "Enter filename to store test results"),
            std::string::npos)
      << screen_text();
  EXPECT_EQ(screen_text().find("overwrite"), std::string::npos);
}

TEST_F(WholeTestEdgesTest, NulUnderAnyExtensionOrCaseStoresNothing) {
  // (Another extension than .ZEL would be changed to it, with a pause.)
  const char* const names[] = {"nul", "NUL", "Nul.zel"};
  for (std::size_t i = 0; i < std::size(names); ++i) std::ofstream("trace" + std::to_string(i) + ".csv");
  for (std::size_t i = 0; i < std::size(names); ++i) {
    SCOPED_TRACE(names[i]);
    reset_line_protocol();  // a fresh pack for every run
    const auto before = std::distance(std::filesystem::directory_iterator("."), {});
    const std::string trace = "trace" + std::to_string(i) + ".csv";
    EXPECT_EQ(run(std::string("b ") + names[i] +
                      " <Enter> y n fast <Enter> <Enter> y <Enter> x @+10m <Esc> @+1s <Esc> @+1s x @+1s <Esc>",
                  {"--sim-trace", trace}),
              EXIT_OK);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), before);
    // The test ran: the pack was discharged.
    EXPECT_NE(text_of(trace).find(",-99"), std::string::npos);
  }
}

}  // namespace
}  // namespace zel::test
