// The graph from the main menu's 'g', in a real terminal that does not
// answer the picture query (tmux): the curves in Braille cells over the
// whole terminal, then the menu again as it was.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/tmux_session.h"

namespace zel::test {
namespace {

bool has_braille(const std::string& line) {
  return line.find("\xE2\xA0") != std::string::npos || line.find("\xE2\xA1") != std::string::npos ||
         line.find("\xE2\xA2") != std::string::npos || line.find("\xE2\xA3") != std::string::npos;
}

TEST(GraphInTerminal, FromTheMainMenu) {
  ZEL_REQUIRE_TMUX();
  auto dir = std::filesystem::temp_directory_path() / ("zel-graph-e2e-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(std::string(ZEL_SOURCE_DIR) + "/tests/analysis/fixtures/TWO_CH.ZEL",
                             dir / "TWO_CH.ZEL", std::filesystem::copy_options::overwrite_existing);
  TmuxSession::Options o;
  o.cwd = dir.string();
  o.cols = 100;
  o.rows = 30;
  TmuxSession s(shell_quote(ZEL_BINARY) + " --device sim", o);
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(s.wait_for_text("Enter your selection:")) << s.screen();

  s.send_keys({"g"});
  ASSERT_TRUE(s.wait_for_text("(wildcards: ?, *, and ** acceptable):")) << s.screen();
  s.send_text("TWO_CH");
  s.send_keys({"Enter"});
  ASSERT_TRUE(s.wait_for_text("Enter channel to display (0 for both):")) << s.screen();
  s.send_keys({"0", "Enter"});
  ASSERT_TRUE(s.wait_for_text("choose which cycle to plot (0 for all)")) << s.screen();
  s.send_keys({"0", "Enter"});
  ASSERT_TRUE(s.wait_for_text("(y/N)")) << s.screen();  // trickle charge
  s.send_keys({"n"});
  ASSERT_TRUE(s.wait_for_text("sent to a printer (y/N)?")) << s.screen();
  s.send_keys({"n"});
  ASSERT_TRUE(s.wait_for_text("Enter a title that you want printed")) << s.screen();
  s.send_text("Both packs");
  s.send_keys({"Enter"});
  ASSERT_TRUE(s.wait_for_text("the same? (y/N)")) << s.screen();
  s.send_keys({"n"});

  // The picture: the title, the axes' words and the curves in Braille.
  ASSERT_TRUE(s.wait_for_text("Both packs")) << s.screen();
  ASSERT_TRUE(s.wait_for_text("9min")) << s.screen();  // up to the last standard charge
  std::vector<std::string> lines = s.lines();
  int braille_rows = 0;
  for (const auto& l : lines) braille_rows += has_braille(l);
  EXPECT_GE(braille_rows, 25) << s.screen();
  std::string picture = s.screen();
  EXPECT_NE(picture.find("CHAN"), std::string::npos) << picture;
  EXPECT_NE(picture.find("TWO"), std::string::npos) << picture;
  EXPECT_EQ(picture.find("Enter a title"), std::string::npos) << picture;

  // A key, and the menu comes back.
  s.send_keys({"x"});
  ASSERT_TRUE(s.wait_for_text("Enter your selection:")) << s.screen();
  EXPECT_FALSE(has_braille(s.screen())) << s.screen();
  // 'g' again offers the same file.
  s.send_keys({"g"});
  ASSERT_TRUE(s.wait_for_text("TWO_CH")) << s.screen();
  s.send_keys({"Escape"});
  ASSERT_TRUE(s.wait_for_text("Enter your selection:")) << s.screen();
  s.send_keys({"Escape"});
  ASSERT_TRUE(s.wait_for_exit()) << s.screen();
  EXPECT_EQ(s.exit_status(), 0);
  EXPECT_TRUE(s.terminal_restored());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zel::test
