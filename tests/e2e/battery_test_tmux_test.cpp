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

}  // namespace
}  // namespace zel::test
