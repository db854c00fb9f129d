#include "tmux_session.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace zel::test {

namespace {

constexpr const char* SESSION = "zel";
constexpr std::chrono::milliseconds POLL_INTERVAL{50};

std::string env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

// What every process in the session may see of ours: the search path, the
// home folder and the sanitizers' settings; nothing of the terminal the
// tests themselves run in.
std::vector<std::string> base_environment() {
  std::vector<std::string> env = {
      "PATH=" + env_or("PATH", "/usr/local/bin:/usr/bin:/bin"),
      "HOME=" + env_or("HOME", "/tmp"),
      "LANG=C.UTF-8",
  };
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TMPDIR"})
    if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
  return env;
}

std::string read_all(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  return out;
}

}  // namespace

std::string shell_quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

std::string own_executable() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

bool TmuxSession::available() {
  std::string path = env_or("PATH", "/usr/local/bin:/usr/bin:/bin");
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    if (!dir.empty() && access((dir + "/tmux").c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

TmuxSession::TmuxSession(const std::string& command, const Options& options)
    : cols_(options.cols), rows_(options.rows) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "zel-tmux-XXXXXX").string();
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) {
    error_ = "cannot make a folder for the tmux session";
    return;
  }
  dir_ = name.data();
  socket_ = dir_ + "/socket";  // a server of our own, gone with the folder
  status_file_ = dir_ + "/status";

  // The command's exit status goes to a file; a sleep stays behind it so
  // that the pane, and what the command left on it, can still be read (for
  // a while only, should a crashed test leave the server behind).
  std::string script = command + "\nst=$?\necho $st > " + shell_quote(status_file_ + ".new") +
                       "\nmv " + shell_quote(status_file_ + ".new") + " " +
                       shell_quote(status_file_) + "\nexec sleep 900\n";
  std::vector<std::string> args = {"new-session", "-d", "-s", SESSION,
                                   "-x", std::to_string(cols_), "-y", std::to_string(rows_)};
  std::string cwd = options.cwd;
  if (cwd.empty()) cwd = std::filesystem::current_path().string();
  args.insert(args.end(), {"-c", cwd, "env", "-i"});
  for (const auto& e : base_environment()) args.push_back(e);
  args.push_back("TERM=" + options.term);
  for (const auto& e : options.env) args.push_back(e);
  args.insert(args.end(), {"sh", "-c", script});
  Result r = tmux(args);
  if (r.status != 0) {
    error_ = "tmux new-session failed: " + r.out;
    return;
  }
  started_ = true;
}

TmuxSession::~TmuxSession() {
  if (started_) tmux({"kill-server"});
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

TmuxSession::Result TmuxSession::tmux(const std::vector<std::string>& args) const {
  Result result;
  std::vector<std::string> argv_s = {"tmux", "-S", socket_, "-f", "/dev/null"};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_s = base_environment();
  env_s.push_back("TERM=xterm-256color");
  std::vector<char*> envp;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out[2];
  if (pipe(out) != 0) return result;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, out[1], 2);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  posix_spawn_file_actions_addclose(&fa, out[1]);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "tmux", &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return result;
  }
  result.out = read_all(out[0]);
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

void TmuxSession::kill_session() { tmux({"kill-session", "-t", SESSION}); }

void TmuxSession::send_keys(const std::vector<std::string>& names) {
  std::vector<std::string> args = {"send-keys", "-t", SESSION};
  args.insert(args.end(), names.begin(), names.end());
  tmux(args);
}

void TmuxSession::send_text(const std::string& text) {
  tmux({"send-keys", "-t", SESSION, "-l", text});
}

std::string TmuxSession::screen() const {
  return tmux({"capture-pane", "-p", "-t", SESSION}).out;
}

std::vector<std::string> TmuxSession::lines() const {
  std::vector<std::string> rows;
  std::string text = screen();
  std::size_t start = 0;
  while (start < text.size() && static_cast<int>(rows.size()) < rows_) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    rows.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  rows.resize(static_cast<std::size_t>(rows_));
  return rows;
}

std::string TmuxSession::screen_with_attributes() const {
  return tmux({"capture-pane", "-p", "-e", "-t", SESSION}).out;
}

bool TmuxSession::wait_for_text(const std::string& text, std::chrono::milliseconds timeout) {
  return wait_for_screen([&](const std::string& s) { return s.find(text) != std::string::npos; }, timeout);
}

bool TmuxSession::wait_for_screen(const std::function<bool(const std::string&)>& shows,
                                  std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Ended is checked first, so that what it left on the pane still counts.
    bool ended = exited();
    if (shows(screen())) return true;
    if (ended || std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(POLL_INTERVAL);
  }
}

bool TmuxSession::wait_for_bell(std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (pane_format("#{window_bell_flag}") != "1") {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(POLL_INTERVAL);
  }
  return true;
}

bool TmuxSession::wait_for_exit(std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (!exited()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(POLL_INTERVAL);
  }
  return true;
}

bool TmuxSession::exited() const {
  if (!started_) return true;
  if (access(status_file_.c_str(), F_OK) == 0) return true;
  return tmux({"has-session", "-t", SESSION}).status != 0;  // the whole session is gone
}

std::optional<int> TmuxSession::exit_status() const {
  std::ifstream in(status_file_);
  int status = 0;
  if (in >> status) return status;
  return std::nullopt;
}

std::string TmuxSession::pane_format(const std::string& format) const {
  std::string out = tmux({"display-message", "-p", "-t", SESSION, format}).out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

bool TmuxSession::terminal_restored() const {
  return pane_format("#{alternate_on}#{cursor_flag}#{keypad_cursor_flag}#{mouse_any_flag}") ==
         "0100";
}

void TmuxSession::resize(int cols, int rows) {
  tmux({"resize-window", "-t", SESSION, "-x", std::to_string(cols), "-y", std::to_string(rows)});
  cols_ = cols;
  rows_ = rows;
}

std::string start_one_channel_test(TmuxSession& s, const std::string& results,
                                   const std::string& profile, const std::string& description) {
  auto step = [&](const std::string& wait_for, auto&& answer) -> bool {
    if (!s.wait_for_text(wait_for)) return false;
    answer();
    return true;
  };
  auto text = [&](const std::string& t) {
    return [&s, t] {
      s.send_text(t);
      s.send_keys({"Enter"});
    };
  };
  auto key = [&](const char* k) { return [&s, k] { s.send_keys({k}); }; };
  const std::pair<std::string, std::function<void()>> steps[] = {
      {"Enter your selection:", key("b")},
      {"Enter filename to store test results", text(results)},
      {"Will you be using channel 1? (y/n)", key("y")},
      {"Will you be using channel 2? (y/n/c)", key("n")},
      {"Enter battery profile filename for channel 1", text(profile)},
      {"enter number of charge/discharge cycles:", key("Enter")},
      {"Checking fan: is fan on?", key("y")},
      {"Enter a short description of the battery test:", text(description)},
      {"Ready to start", key("x")},
  };
  for (const auto& [wait_for, answer] : steps)
    if (!step(wait_for, answer)) return "no \"" + wait_for + "\" on the screen:\n" + s.screen();
  return {};
}

}  // namespace zel::test
