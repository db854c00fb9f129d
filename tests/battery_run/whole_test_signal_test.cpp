// The built program running a battery test as a process of its own: a
// signal from outside ends the test as a second Esc would, records and
// all; during the set-up it leaves no file behind; a kill -9 loses no line
// that was written. In every case the unit is left switched off.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "profile/profile_file.h"
#include "support/child_program.h"
#include "support/test_platform.h"
#include "whole_test_fixture.h"

namespace zel::test {
namespace {

constexpr unsigned LOADS_AND_CHARGERS = 0x11FF;
constexpr int READING_PERIOD = 10;

class WholeTestSignalTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    dir_ = temp_dir();
    std::ofstream(dir_ + "small.scn") << SMALL_PACKS;
    std::ofstream(dir_ + "fast.bap", std::ios::binary) << profile_text(fast_profile());
  }
  // The program on the small packs at `speed` times real time, with keys.
  std::unique_ptr<ChildProgram> start(const std::string& keys, const char* speed = "100") {
    std::ofstream(dir_ + "keys.txt") << keys;
    return std::make_unique<ChildProgram>(
        std::vector<std::string>{"--device", "sim", "--speed", speed, "--scenario", "small.scn", "--keys",
                                 "keys.txt", "--sim-trace", "trace.csv"},
        dir_);
  }
  std::size_t reading_lines(const std::string& file) const {
    std::size_t n = 0;
    for (const auto& l : lines_of(dir_ + file)) n += !l.empty() && std::isdigit(static_cast<unsigned char>(l[0]));
    return n;
  }
  // The control word of the trace's last row, the one written at the end.
  unsigned last_word() const {
    auto lines = lines_of(dir_ + "trace.csv");
    if (lines.size() < 2) return 0xFFFF;
    const std::string& last = lines.back();
    const auto comma = last.find(',');
    EXPECT_NE(last.substr(0, comma).find('.'), std::string::npos) << last;
    return static_cast<unsigned>(std::stoul(last.substr(comma + 1, 4), nullptr, 16));
  }
  std::string dir_;
};

const char* const TEST_KEYS = "b SIG <Enter> y n fast <Enter> <Enter> y <Enter> x @+100h <Esc>\n";

// Every signal whose default would end the program, and a hang-up that
// comes again and again (a closed terminal sends more than one).
struct EndingSignals {
  std::vector<int> sent;
  int status;
};

TEST_F(WholeTestSignalTest, ASignalEndsTheRunningTestAsASecondEscAndTheProgramWith128PlusIt) {
  const EndingSignals cases[] = {
      {{SIGTERM}, 128 + SIGTERM},
      {{SIGINT}, 128 + SIGINT},
      {{SIGHUP}, 128 + SIGHUP},
      {{SIGHUP, SIGCONT, SIGHUP, SIGHUP}, 128 + SIGHUP},
      {{SIGUSR1}, 128 + SIGUSR1},
      {{SIGUSR2}, 128 + SIGUSR2},
      {{SIGALRM}, 128 + SIGALRM},
      {{SIGQUIT}, 128 + SIGQUIT},
      {{SIGRTMIN + 2}, 128 + SIGRTMIN + 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent.front());
    SCOPED_TRACE(c.sent.size());
    std::filesystem::remove(dir_ + "SIG.ZEL");
    auto program = start(TEST_KEYS);
    ASSERT_TRUE(program->started());
    ASSERT_TRUE(wait_for([&] { return reading_lines("SIG.ZEL") >= 3; })) << text_of(dir_ + "stderr.txt");
    for (int sig : c.sent) program->signal(sig);
    ASSERT_TRUE(program->wait());
    EXPECT_EQ(program->status(), c.status);
    const auto lines = lines_of(dir_ + "SIG.ZEL");
    EXPECT_EQ(check_results_format(lines, 1), "");
    EXPECT_EQ(records_of(lines, "*discharge       0 0 ").size(), 1u);
    EXPECT_NE(records_of(lines, "*discharge       0 0 ")[0].find(" f_exit  cap"), std::string::npos);
    EXPECT_EQ(line_before(lines, "*cycle_start"), "ch1 **incomplete discharge; ");
    EXPECT_EQ(last_word() & LOADS_AND_CHARGERS, 0u);
  }
}

TEST_F(WholeTestSignalTest, StopSignalsFromOutsideDoNotStopARunningTest) {
  auto program = start(TEST_KEYS);
  ASSERT_TRUE(wait_for([&] { return reading_lines("SIG.ZEL") >= 3; })) << text_of(dir_ + "stderr.txt");
  for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU}) program->signal(sig);
  // A stopped program would write no more.
  const std::size_t before = reading_lines("SIG.ZEL");
  ASSERT_TRUE(wait_for([&] { return reading_lines("SIG.ZEL") >= before + 3; }));
  program->signal(SIGTERM);
  ASSERT_TRUE(program->wait());
  EXPECT_EQ(program->status(), 128 + SIGTERM);
  EXPECT_EQ(check_results_format(lines_of(dir_ + "SIG.ZEL"), 1), "");
  EXPECT_EQ(last_word() & LOADS_AND_CHARGERS, 0u);
}

TEST_F(WholeTestSignalTest, ATraceWhoseReaderHasGoneStopsWithAMessageAndTheTestGoesOn) {
  // As `zel ... --sim-trace /dev/stdout | head -c 100`.
  std::ofstream(dir_ + "keys.txt") << "b PIPE <Enter> y n fast <Enter> <Enter> y <Enter> x @+20m <Esc> @+1s <Esc> @+1s x "
                                      "@+1s <Esc>\n";
  ChildProgram::Options o;
  o.stdout_to_pipe = true;
  ChildProgram program({"--device", "sim", "--speed", "max", "--scenario", "small.scn", "--keys", "keys.txt",
                        "--sim-trace", "/dev/stdout"},
                       dir_, o);
  std::string header;
  ASSERT_TRUE(program.read_line(header));
  EXPECT_EQ(header.rfind("seconds,word,", 0), 0u);
  program.close_stdout();
  ASSERT_TRUE(program.wait());
  EXPECT_EQ(program.status(), 0);
  EXPECT_EQ(text_of(dir_ + "stderr.txt"), "zel: cannot write the trace /dev/stdout: Broken pipe\n");
  const auto lines = lines_of(dir_ + "PIPE.ZEL");
  EXPECT_EQ(check_results_format(lines, 1), "");
  EXPECT_EQ(records_of(lines, "*charge_standard 0 0 ").size(), 1u);
}

TEST_F(WholeTestSignalTest, ASignalDuringTheSetUpLeavesNoResultsFile) {
  // The keys stop at the start question, the last of the set-up, when the
  // header is in the file; the script lasts on.
  auto program = start("b SET <Enter> y n fast <Enter> <Enter> y <Enter> @+100h x\n");
  ASSERT_TRUE(wait_for([&] { return text_of(dir_ + "SET.ZEL").find("\nserial_number ") != std::string::npos; }));
  program->signal(SIGTERM);
  ASSERT_TRUE(program->wait());
  EXPECT_EQ(program->status(), 128 + SIGTERM);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "SET.ZEL"));
  EXPECT_EQ(last_word() & LOADS_AND_CHARGERS, 0u);
}

TEST_F(WholeTestSignalTest, AKillLosesNoLineThatWasWritten) {
  auto program = start(TEST_KEYS, "200");
  ASSERT_TRUE(wait_for([&] { return reading_lines("SIG.ZEL") >= 20; }));
  program->signal(SIGKILL);
  ASSERT_TRUE(program->wait());
  EXPECT_EQ(program->status(), 128 + SIGKILL);
  const std::string text = text_of(dir_ + "SIG.ZEL");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');  // whole lines only
  // Everything there is as a finished file would have it, up to the kill.
  auto lines = lines_of(dir_ + "SIG.ZEL");
  unsigned long last = 0, previous = 0;
  for (const auto& l : lines)
    if (!l.empty() && std::isdigit(static_cast<unsigned char>(l[0]))) {
      const unsigned long t = std::stoul(l);
      // Not one reading line is missing (under a clock that runs faster
      // than real time a line may come a few seconds late).
      if (previous != 0) {
        EXPECT_TRUE(t > previous && t - previous < 3 * READING_PERIOD) << l;
      }
      previous = last = t;
    }
  for (const char* end : {"", "", "*cycle_start", "*cycle_end"}) lines.push_back(end);
  lines[lines.size() - 4] = "*battery_test 0 " + std::to_string(last + 1000);
  EXPECT_EQ(check_results_format(lines, 1), "");
}

}  // namespace
}  // namespace zel::test
