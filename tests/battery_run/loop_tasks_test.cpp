// The running test's seconds and tasks, its ending, the end by a signal and
// a disk that fills up, on the simulated unit with a recording screen.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <sys/resource.h>
#include <utility>

#include "battery_run/recording.h"
#include "loop_fixture.h"
#include "ui/console_helpers.h"

namespace zel::test {
namespace {

class LoopTasksTest : public LoopTest {
 protected:
  void run_until(const std::string& keys) { EXPECT_THROW(run_loop(keys), KeysRanOut); }
  std::vector<std::string> lines_from(const std::string& first) const {
    std::vector<std::string> out;
    std::istringstream in(results());
    std::string line;
    bool on = false;
    while (std::getline(in, line)) {
      if (line.rfind(first, 0) == 0) on = true;
      if (on) out.push_back(line);
    }
    return out;
  }
  // Calls f once, the first time the unit gets a word at or after `at`
  // seconds of the test.
  void at_second(double at, std::function<void()> f) {
    const Micros when = clock().now() + static_cast<Micros>(at * 1e6);
    hooks_.push_back({when, std::move(f)});
    unit().on_word([this](std::uint16_t) {
      for (auto& h : hooks_)
        if (h.f && clock().peek() >= h.when) std::exchange(h.f, nullptr)();
    });
  }

 private:
  struct Hook {
    Micros when;
    std::function<void()> f;
  };
  std::vector<Hook> hooks_;
};

TEST_F(LoopTasksTest, TheStateTaskRunsEveryPeriodStateSecondsWithThatStep) {
  for (std::uint32_t period : {1u, 5u}) {
    SCOPED_TRACE(period);
    std::filesystem::remove("ENGINE.ZEL");
    period_state = period;
    open_test(scenario_of(pack("nicd", 4, 1000, 0.9)));
    add_position(0, example("nicd1000.bap"));
    begin();
    run_until("@+63s");
    const std::uint32_t e = test->elapsed;
    ASSERT_GE(e, 60u);
    // The first second steps at once, then every period with dt = period.
    EXPECT_EQ(test->Active[0].t_discharge, 1 + (e - 1) / period * period);
    // Reading lines every period_dis (10 s) all the same.
    EXPECT_EQ(readings().size(), e / 10);
    test->results.close();
    test.reset();
  }
}

TEST_F(LoopTasksTest, ReadingLinesStopOnceEveryPositionTricklesUnlessTheSettingsKeepThem) {
  for (int keep : {0, 1}) {
    SCOPED_TRACE(keep);
    std::filesystem::remove("ENGINE.ZEL");
    open_test(scenario_of(pack("nicd", 4, 1000, 0.9), pack("nicd", 4, 1000, 0.9)));
    settings->write2disk_trickle = static_cast<std::int16_t>(keep);
    add_position(0, example("nicd1000.bap"), NEITHER, 0);
    add_position(1, example("nicd1000.bap"), NEITHER, 0);
    begin();
    run_until("@+100s");
    auto lines = readings();
    if (keep) {
      // period_charge is 30 s; two voltages, each followed by a blank.
      ASSERT_EQ(lines.size(), 3u);
      EXPECT_EQ(lines[0].substr(0, 3), "30 ");
      EXPECT_EQ(std::count(lines[0].begin(), lines[0].end(), ' '), 3);
    } else {
      EXPECT_TRUE(lines.empty());
    }
    EXPECT_EQ(records("*charge_trickle  1 ").size(), 2u);
    test->results.close();
    test.reset();
  }
}

TEST_F(LoopTasksTest, TheEndingWritesTheForcedRecordsTheSummaryAndTheCycleResults) {
  open_test(scenario_of(pack("nicd", 4, 1000, 0.9)));
  add_position(0, example("nicd1000.bap"));
  begin();
  ASSERT_EQ(run_loop("@+60s <Esc> @+1s <Esc>"), 0);
  con().buf().reset();
  finish();
  const std::string t = std::to_string(test->elapsed);
  auto tail = lines_from("*discharge       0 ");
  ASSERT_EQ(tail.size(), 7u) << results();
  EXPECT_EQ(tail[0].substr(0, tail[0].find(" cap")), "*discharge       0 0 " + t + " f_exit ");
  EXPECT_EQ(tail[1], "*battery_test 0 " + t);
  EXPECT_EQ(tail[2], "");
  EXPECT_EQ(tail[3], "ch1 **incomplete discharge; ");
  EXPECT_EQ(tail[4], "*cycle_start");
  EXPECT_EQ(tail[5], "<cycle results>");
  EXPECT_EQ(tail[6], "*cycle_end");
  // On the console the interruption stays above the cycle results, to be
  // read before the menu comes back.
  const std::string screen = screen_text();
  const auto said = screen.find("Battery test interrupted with channel 1 still in discharge.");
  ASSERT_NE(said, std::string::npos) << screen;
  EXPECT_LT(said, screen.find("<cycle results>"));
  EXPECT_TRUE(pending_pause());
  // The common ending freed the channel and closed the file.
  EXPECT_FALSE(test->Active[0].profile_owner);
  EXPECT_FALSE(test->Active[0].cycle_list);
  EXPECT_FALSE(test->results.is_open());
}

TEST_F(LoopTasksTest, ASignalEndsTheTestAsASecondEscWould) {
  open_test(scenario_of(pack("nicd", 4, 1000, 0.9)));
  add_position(0, example("nicd1000.bap"));
  begin();
  install_signal_handlers();
  SignalDeferral defer;
  at_second(30, [] { std::raise(SIGTERM); });
  const int sig = run_loop("@+1h <Esc> @+1s <Esc>");
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGHUP, SIG_DFL);
  EXPECT_EQ(sig, SIGTERM);
  EXPECT_LT(test->elapsed, 40u);
  finish(true);
  EXPECT_EQ(records("*discharge       0 0 ").size(), 1u);
  EXPECT_EQ(records("*battery_test 0 ").size(), 1u);
  EXPECT_EQ(records("*cycle_end").size(), 1u);
  EXPECT_FALSE(test->results.is_open());
}

TEST_F(LoopTasksTest, AFullDiskDropsWholeLinesShowsDiskFullAndWritingResumes) {
  open_test(scenario_of(pack("nicd", 4, 1000, 0.9)));
  add_position(0, example("nicd1000.bap"));
  begin();
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  at_second(25, [&] {
    rlimit small = saved;
    // Room for three bytes more: a line may start and must be taken back.
    small.rlim_cur = std::filesystem::file_size(results_path) + 3;
    setrlimit(RLIMIT_FSIZE, &small);
  });
  at_second(85, [&] { setrlimit(RLIMIT_FSIZE, &saved); });
  run_until("@+130s");
  setrlimit(RLIMIT_FSIZE, &saved);
  std::vector<std::string> times;
  for (const auto& l : readings()) times.push_back(l.substr(0, l.find(' ')));
  EXPECT_EQ(times, (std::vector<std::string>{"10", "20", "90", "100", "110", "120"}));
  const std::string text = results();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(std::count(screen->messages.begin(), screen->messages.end(), "Disk Full."), 6);
  int disk_tones = 0;
  for (const auto& tone : recorded_speaker().tones()) disk_tones += tone.hz == 500;
  EXPECT_EQ(disk_tones, 6);
}

}  // namespace
}  // namespace zel::test
