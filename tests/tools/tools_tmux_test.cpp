// The built program in a real terminal: the unit information screen and the
// voltmeter on the simulated unit, as a user sees them.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "support/tmux_session.h"
#include "tools/voltmeter.h"

namespace zel::test {
namespace {

TEST(ToolsInTerminal, InformationAndVoltmeter) {
  ZEL_REQUIRE_TMUX();
  TmuxSession::Options o;
  o.cwd = (std::filesystem::temp_directory_path() / ("zel-tools-" + std::to_string(::getpid()))).string();
  std::filesystem::create_directories(o.cwd);
  {
    TmuxSession s(shell_quote(ZEL_BINARY) + " --device sim --speed max", o);
    ASSERT_TRUE(s.started()) << s.error();
    ASSERT_TRUE(s.wait_for_text("Enter your selection:")) << s.screen();

    s.send_keys({"i"});
    ASSERT_TRUE(s.wait_for_text("Microcontroller revision: VEREVI")) << s.screen();
    EXPECT_TRUE(s.wait_for_text("Channel 2 low range: 7.0V (6.8mV), high range: ")) << s.screen();
    ASSERT_TRUE(s.wait_for_text("<hit any key to continue>")) << s.screen();
    s.send_keys({"x"});
    ASSERT_TRUE(s.wait_for_text("Enter your selection:")) << s.screen();

    s.send_keys({"v"});
    ASSERT_TRUE(s.wait_for_text("ZEL VOLTMETER")) << s.screen();
    ASSERT_TRUE(s.wait_for_text("Channel 2 battery voltage: ")) << s.screen();
    // A terminal in tmux cannot report Shift: the voltmeter offers 'l' and 'r'.
    EXPECT_EQ(s.lines()[6], NO_SHIFT_HINT) << s.screen();
    s.send_keys({"l"});
    EXPECT_TRUE(s.wait_for_text("V <300mA load on>")) << s.screen();
    s.send_keys({"Escape"});
    ASSERT_TRUE(s.wait_for_text("Enter your selection:")) << s.screen();
    s.send_keys({"Escape"});
    ASSERT_TRUE(s.wait_for_exit()) << s.screen();
    EXPECT_EQ(s.exit_status(), 0);
    EXPECT_TRUE(s.terminal_restored());
  }
  std::filesystem::remove_all(o.cwd);
}

}  // namespace
}  // namespace zel::test
