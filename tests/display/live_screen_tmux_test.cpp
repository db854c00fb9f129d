// The built program in a real terminal: a battery test on the simulated
// unit shows its live screen, the history chart and two pages, survives a
// terminal that shrinks and grows again, and ends with its cycle results.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "support/tmux_session.h"

namespace zel::test {
namespace {

TEST(LiveScreenInTerminal, MainScreenHistoryAndPages) {
  ZEL_REQUIRE_TMUX();
  namespace fs = std::filesystem;
  TmuxSession::Options o;
  o.cwd = (fs::temp_directory_path() / ("zel-display-" + std::to_string(::getpid()))).string();
  fs::remove_all(o.cwd);  // what a failed run left
  fs::create_directories(o.cwd);
  fs::copy_file(fs::path(ZEL_SOURCE_DIR) / "data" / "nicd1000.bap", fs::path(o.cwd) / "nicd1000.bap",
                fs::copy_options::overwrite_existing);
  {
    TmuxSession s(shell_quote(ZEL_BINARY) + " --device sim --speed max", o);
    ASSERT_TRUE(s.started()) << s.error();
    ASSERT_EQ(start_one_channel_test(s, "pack", "nicd1000", "demo"), "");

    // The live screen.
    ASSERT_TRUE(s.wait_for_text("Trickle charg")) << s.screen();
    ASSERT_TRUE(s.wait_for_text("'Esc' quits, F1 for help")) << s.screen();
    std::vector<std::string> l = s.lines();
    EXPECT_EQ(l[0], " Zelotron -- Battery Test [pack.ZEL]");
    EXPECT_EQ(l[1].substr(0, std::string("┌─────────────┬").size()), "┌─────────────┬");
    EXPECT_EQ(l[2].substr(0, std::string("│Channel num. │      1│").size()), "│Channel num. │      1│");
    EXPECT_EQ(l[9].substr(0, std::string("│Number cells │      4│").size()), "│Number cells │      4│");
    EXPECT_EQ(l[13].substr(0, std::string("│Charge type  │CC time│").size()), "│Charge type  │CC time│");
    EXPECT_EQ(l[22].substr(0, std::string("└─────────────┴───────┴").size()), "└─────────────┴───────┴");
    EXPECT_EQ(l[24], "'Esc' quits, F1 for help");

    s.send_keys({"h"});
    ASSERT_TRUE(s.wait_for_text("┌  Time───────┬ ch1───┬")) << s.screen();

    // Two pages.
    s.send_keys({"c"});
    ASSERT_TRUE(s.wait_for_text("Charge/Discharge Results:")) << s.screen();
    EXPECT_TRUE(s.wait_for_text("| #|  time | capacity | energy | voltage | current|  time | capacity | voltage|"))
        << s.screen();
    s.send_keys({"a"});
    ASSERT_TRUE(s.wait_for_text("Data currently written to disk every")) << s.screen();
    EXPECT_TRUE(s.wait_for_text(" bytes available.")) << s.screen();
    EXPECT_TRUE(s.wait_for_text(" Quick charger: 330mA for 03h 02m.")) << s.screen();

    // Too small and back: the page is there again without a key.
    s.resize(60, 20);
    ASSERT_TRUE(s.wait_for_text("zel needs a terminal of at least 80 x 25")) << s.screen();
    s.resize(80, 25);
    ASSERT_TRUE(s.wait_for_text("Battery Profile filename: nicd1000.bap.")) << s.screen();

    // A key brings back the history chart; Esc twice ends the test. The
    // chart draws itself anew when a voltage leaves its scale (as the
    // charge follows the discharge), and a new frame takes the quit
    // confirmation with it: the Escs go to the main table, which never
    // redraws by itself.
    s.send_keys({"Space"});
    ASSERT_TRUE(s.wait_for_text(" ch1")) << s.screen();
    s.send_keys({"m"});
    ASSERT_TRUE(s.wait_for_text("Channel num.")) << s.screen();
    s.send_keys({"Escape"});
    ASSERT_TRUE(s.wait_for_text("ESC pressed.  Press a second time to confirm.")) << s.screen();
    s.send_keys({"Escape"});
    ASSERT_TRUE(s.wait_for_text("<hit any key to continue>")) << s.screen();
    EXPECT_TRUE(s.wait_for_text(" * = cycle not yet completed")) << s.screen();
    s.send_keys({"x"});
    ASSERT_TRUE(s.wait_for_text("Enter your selection:")) << s.screen();
    s.send_keys({"Escape"});
    ASSERT_TRUE(s.wait_for_exit()) << s.screen();
    EXPECT_EQ(s.exit_status(), 0);
    EXPECT_TRUE(s.terminal_restored());
  }
  EXPECT_TRUE(fs::exists(fs::path(o.cwd) / "pack.ZEL"));
  fs::remove_all(o.cwd);
}

}  // namespace
}  // namespace zel::test
