// A battery test in a real terminal under the fastest simulated clock, as a
// user sees it: the set-up's questions, the test, Esc twice (the question
// waits for the person however fast the clock runs), the results.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "support/tmux_session.h"

namespace zel::test {
namespace {

const char* const CONFIRM = "ESC pressed.  Press a second time to confirm.";

// The live screen's total time in whole minutes, or -1 when it shows none.
long total_minutes(const std::string& screen) {
  static const std::regex total("Total time   \u2502(\\d\\d)([hm]) (\\d\\d)[ms]");
  std::smatch m;
  if (!std::regex_search(screen, m, total)) return -1;
  const long a = std::stol(m[1].str()), b = std::stol(m[3].str());
  return m[2].str() == "h" ? a * 60 + b : a;
}

TEST(BatteryTestInTerminal, SetUpRunEscTwiceAndTheResultsFile) {
  ZEL_REQUIRE_TMUX();
  auto dir = std::filesystem::temp_directory_path() / ("zel-e2e-bt-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "small.scn") << "[channel 1]\nchemistry = nimh\ncells = 6\ncapacity = 300\nsoc = 0.3\n";
  TmuxSession::Options o;
  o.cwd = dir.string();
  TmuxSession s(shell_quote(ZEL_BINARY) + " --device sim --speed max --scenario small.scn", o);
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_EQ(start_one_channel_test(s, "RUN", "nimh2000", "in a terminal"), "");
  // The test runs through its discharge and the ten minutes' recovery;
  // then it is ended. The confirmation waits for the person at the keys
  // however fast the clock runs.
  ASSERT_TRUE(s.wait_for_text("Recovery     \u250210m 00s")) << s.screen();
  s.send_keys({"Escape"});
  ASSERT_TRUE(s.wait_for_text(CONFIRM)) << s.screen();
  // Hours of the test go by; the question stays for the person to answer.
  const long asked = total_minutes(s.screen());
  ASSERT_GE(asked, 0) << s.screen();
  std::string later;
  ASSERT_TRUE(s.wait_for_screen([&](const std::string& text) {
    later = text;
    return total_minutes(text) >= asked + 120;
  })) << s.screen();
  EXPECT_NE(later.find(CONFIRM), std::string::npos) << later;
  s.send_keys({"Escape"});
  ASSERT_TRUE(s.wait_for_text("<hit any key to continue>")) << s.screen();
  s.send_keys({"x"});
  ASSERT_TRUE(s.wait_for_text("Enter your selection:")) << s.screen();
  s.send_keys({"Escape"});
  ASSERT_TRUE(s.wait_for_exit()) << s.screen();
  EXPECT_EQ(s.exit_status(), 0);
  EXPECT_TRUE(s.terminal_restored());
  std::ifstream in(dir / "RUN.ZEL");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("desc in a terminal\n"), std::string::npos);
  EXPECT_NE(text.str().find("*battery_test 0 "), std::string::npos);
  EXPECT_NE(text.str().find("*charge_standard 1 0 "), std::string::npos);
  EXPECT_NE(text.str().find("*cycle_end\n"), std::string::npos);
  std::filesystem::remove_all(dir);
}

// The program runs under a shell that has more to do after it, as
// scripts/run.sh or `sh -c 'zel; ...'` do, and the terminal is closed: the
// test ends as on SIGHUP, with its end records, summary and cycle table,
// though nothing is left to show them on.
TEST(BatteryTestInTerminal, ClosingTheTerminalEndsTheTestWithItsRecords) {
  ZEL_REQUIRE_TMUX();
  auto dir = std::filesystem::temp_directory_path() / ("zel-e2e-hup-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "small.scn") << "[channel 1]\nchemistry = nimh\ncells = 6\ncapacity = 300\nsoc = 0.3\n";
  TmuxSession::Options o;
  o.cwd = dir.string();
  TmuxSession s(shell_quote(ZEL_BINARY) + " --device sim --speed max --scenario small.scn --sim-trace trace.csv", o);
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_EQ(start_one_channel_test(s, "HUP", "nimh2000", "closed"), "");
  ASSERT_TRUE(s.wait_for_text("Zelotron -- Battery Test [HUP.ZEL]")) << s.screen();
  s.kill_session();
  // The trace's last row, with its decimals, is written on the way out.
  auto last_row = [&] {
    std::ifstream in(dir / "trace.csv");
    std::string line, last;
    while (std::getline(in, line)) last = line;
    return last;
  };
  auto ended = [&] { return last_row().substr(0, last_row().find(',')).find('.') != std::string::npos; };
  for (int i = 0; i < 600 && !ended(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(ended()) << last_row();
  EXPECT_EQ(std::stoul(last_row().substr(last_row().find(',') + 1, 4), nullptr, 16) & 0x11FF, 0u);
  std::ifstream in(dir / "HUP.ZEL");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("\n*battery_test 0 "), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("\n*cycle_start\n"), std::string::npos);
  EXPECT_EQ(text.str().size() - text.str().rfind("\n*cycle_end\n"), std::string("\n*cycle_end\n").size());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zel::test
