// A battery test in a real terminal under the fastest simulated clock, as a
// user sees it: the set-up's questions, the test, Esc twice, the results.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/tmux_session.h"

namespace zel::test {
namespace {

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
  // The test runs some simulated hours; then it is ended.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  s.send_keys({"Escape"});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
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
  EXPECT_NE(text.str().find("*cycle_end\n"), std::string::npos);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zel::test
