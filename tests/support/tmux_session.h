// A real terminal for end-to-end tests: a command runs in a detached tmux
// session of its own (private server socket, 80 x 25 unless told, a clean
// environment with TERM=xterm-256color and LANG=C.UTF-8). The test sends
// keys, reads the pane as text, waits for texts and for the end, and reads
// the exit status and whether the terminal was given back. The session is
// killed when the object goes.
//
//   ZEL_REQUIRE_TMUX();
//   TmuxSession s(shell_quote(ZEL_BINARY) + " --sim");
//   ASSERT_TRUE(s.wait_for_text("Main menu")) << s.screen();
//   s.send_keys({"Escape"});
//   ASSERT_TRUE(s.wait_for_exit());
//   EXPECT_EQ(s.exit_status(), 0);
//   EXPECT_TRUE(s.terminal_restored());
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zel::test {

class TmuxSession {
 public:
  struct Options {
    int cols = 80;
    int rows = 25;
    std::string cwd;                // where the command runs; empty: here
    std::string term = "xterm-256color";
    std::vector<std::string> env;   // more NAME=value for the command
  };

  static constexpr std::chrono::milliseconds DEFAULT_TIMEOUT{30000};

  // Is tmux installed?
  static bool available();

  // Starts `command` (a shell command line) in the session.
  explicit TmuxSession(const std::string& command) : TmuxSession(command, Options{}) {}
  TmuxSession(const std::string& command, const Options& options);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // False when the session could not be started; error() says why.
  bool started() const { return started_; }
  const std::string& error() const { return error_; }

  // tmux key names ("Escape", "Enter", "F1", "Up", "C-c", "a"), one each.
  void send_keys(const std::vector<std::string>& names);
  // Text typed as it stands (UTF-8 allowed), no key names.
  void send_text(const std::string& text);

  // The pane as text: one line per row, trailing blanks dropped.
  std::string screen() const;
  std::vector<std::string> lines() const;  // always rows() entries
  // The same with the SGR sequences of colours and attributes.
  std::string screen_with_attributes() const;

  // Polls until the pane shows `text` (true), or the command has ended or
  // the time is up without it (false).
  bool wait_for_text(const std::string& text,
                     std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
  // The same for whatever `shows` finds in the pane's text.
  bool wait_for_screen(const std::function<bool(const std::string&)>& shows,
                       std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
  // Polls until the window has rung its bell (once set, the flag stays).
  bool wait_for_bell(std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
  // Polls until the command has ended.
  bool wait_for_exit(std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
  bool exited() const;
  // The command's exit status, once it has ended.
  std::optional<int> exit_status() const;

  // A tmux format of the pane, e.g. "#{cursor_x}" or "#{alternate_on}".
  std::string pane_format(const std::string& format) const;
  // Out of the alternate screen and the cursor shown, as a shell expects.
  bool terminal_restored() const;

  // Makes the window (and so the pane) this size; the command gets SIGWINCH.
  void resize(int cols, int rows);

  // Closes the window as a user would close a terminal: the session and
  // its terminal go, and what ran in it gets its hang-up.
  void kill_session();

  int cols() const { return cols_; }
  int rows() const { return rows_; }

 private:
  struct Result {
    int status = -1;
    std::string out;
  };
  Result tmux(const std::vector<std::string>& args) const;

  std::string socket_;
  std::string dir_;  // private folder: the exit status file
  std::string status_file_;
  int cols_, rows_;
  bool started_ = false;
  std::string error_;
};

// The text quoted for sh: 'it'\''s'.
std::string shell_quote(const std::string& text);

// The running program's own path (to run the test binary itself in tmux).
std::string own_executable();

// From the main menu to a running one-channel battery test on channel 1:
// the results file, the profile, one cycle, the fan check and the
// description. Empty when every question came; else what went wrong, with
// the screen.
std::string start_one_channel_test(TmuxSession& s, const std::string& results,
                                   const std::string& profile, const std::string& description);

}  // namespace zel::test

// Skips the test when tmux is missing (scripts/setup.sh installs it).
#define ZEL_REQUIRE_TMUX()                                                              \
  do {                                                                                  \
    if (!::zel::test::TmuxSession::available())                                         \
      GTEST_SKIP() << "tmux is not installed; scripts/setup.sh installs it";             \
  } while (0)
