// The built program in a real terminal, as a user sees it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "support/tmux_session.h"

namespace zel::test {
namespace {

std::string fresh_folder() {
  auto dir = std::filesystem::temp_directory_path() / ("zel-e2e-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir.string();
}

TEST(ProgramInTerminal, BannerMenuHelpAndEsc) {
  ZEL_REQUIRE_TMUX();
  TmuxSession::Options o;
  o.cwd = fresh_folder();
  TmuxSession s(shell_quote(ZEL_BINARY) + " --device sim", o);
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(s.wait_for_text("Zelotron III")) << s.screen();
  EXPECT_TRUE(s.wait_for_text("Initializing 123")) << s.screen();
  ASSERT_TRUE(s.wait_for_text("Enter your selection:")) << s.screen();
  std::string menu = s.screen();
  EXPECT_NE(menu.find("Battery Test (battery discharge then charge)"), std::string::npos) << menu;
  EXPECT_NE(menu.find("'Esc' quits"), std::string::npos) << menu;

  s.send_keys({"h"});
  ASSERT_TRUE(s.wait_for_text("Z E L I I I")) << s.screen();
  // The help screen stays until a key, asked for by the menu's next clear.
  ASSERT_TRUE(s.wait_for_text("<hit any key to continue>")) << s.screen();
  s.send_keys({"x"});
  ASSERT_TRUE(s.wait_for_text("Enter your selection:")) << s.screen();
  s.send_keys({"Escape"});
  ASSERT_TRUE(s.wait_for_exit()) << s.screen();
  EXPECT_EQ(s.exit_status(), 0);
  EXPECT_TRUE(s.terminal_restored());
  std::filesystem::remove_all(o.cwd);
}

// A fast typist: Esc and the next key in one read are two keys, and keys
// typed while the window is too small do nothing.
TEST(ProgramInTerminal, EscThenAKeyAtOnceAndKeysWhileTooSmall) {
  ZEL_REQUIRE_TMUX();
  TmuxSession::Options o;
  o.cwd = fresh_folder();
  TmuxSession s(shell_quote(ZEL_BINARY) + " --device sim", o);
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(s.wait_for_text("Enter your selection:")) << s.screen();
  s.send_keys({"s"});
  ASSERT_TRUE(s.wait_for_text("Esc quits (without saving to disk)")) << s.screen();
  s.send_keys({"Escape", "i"});  // Setup without changes, then the information screen
  ASSERT_TRUE(s.wait_for_text("Battery input ranges")) << s.screen();
  s.send_keys({"x"});
  ASSERT_TRUE(s.wait_for_text("Enter your selection:")) << s.screen();

  s.resize(60, 20);
  ASSERT_TRUE(s.wait_for_text("zel needs a terminal")) << s.screen();
  s.send_keys({"h"});
  // Read and dropped, with a bell, while the window is too small.
  ASSERT_TRUE(s.wait_for_bell()) << s.screen();
  s.resize(80, 25);
  ASSERT_TRUE(s.wait_for_text("Enter your selection:")) << s.screen();
  EXPECT_EQ(s.screen().find("Z E L I I I"), std::string::npos) << s.screen();

  s.send_keys({"Escape"});
  ASSERT_TRUE(s.wait_for_exit()) << s.screen();
  EXPECT_EQ(s.exit_status(), 0);
  std::filesystem::remove_all(o.cwd);
}

}  // namespace
}  // namespace zel::test
