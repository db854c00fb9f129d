#include "support/child_program.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zel::test {

ChildProgram::ChildProgram(const std::vector<std::string>& args, const std::string& cwd,
                           const Options& options) {
  std::vector<std::string> all{ZEL_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string out = cwd + "/stdout.txt", err = cwd + "/stderr.txt";
  int pipe_fds[2] = {-1, -1};
  const bool to_pipe = options.stdout_to_pipe || options.stdout_reader_gone;
  if (to_pipe) {
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return;
    ::fcntl(pipe_fds[1], F_SETPIPE_SZ, 4096);
    if (options.stdout_reader_gone) {
      ::close(pipe_fds[0]);
      pipe_fds[0] = -1;
    }
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    int in = ::open("/dev/null", O_RDONLY);
    int o = to_pipe ? pipe_fds[1] : ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    // The test runner's own signal settings are not the program's: every
    // signal as a shell would leave it.
    for (int sig = 1; sig < NSIG; ++sig)
      if (sig != SIGKILL && sig != SIGSTOP) std::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (options.file_size_limit) {
      // The soft limit only, which the test can raise again.
      rlimit limit{};
      ::getrlimit(RLIMIT_FSIZE, &limit);
      limit.rlim_cur = *options.file_size_limit;
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
    }
    for (const auto& e : options.env) ::putenv(::strdup(e.c_str()));
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (to_pipe) {
    ::close(pipe_fds[1]);
    out_pipe_ = pipe_fds[0];
  }
}

bool ChildProgram::set_file_size_limit(rlim_t bytes) {
  rlimit limit{};
  if (pid_ <= 0 || ::prlimit(pid_, RLIMIT_FSIZE, nullptr, &limit) != 0) return false;
  limit.rlim_cur = std::min(bytes, limit.rlim_max);
  return ::prlimit(pid_, RLIMIT_FSIZE, &limit, nullptr) == 0;
}

void ChildProgram::close_stdout() {
  if (out_pipe_ >= 0) ::close(out_pipe_);
  out_pipe_ = -1;
}

bool ChildProgram::read_line(std::string& line, std::chrono::milliseconds timeout) {
  for (;;) {
    if (auto nl = out_text_.find('\n'); nl != std::string::npos) {
      line = out_text_.substr(0, nl);
      out_text_.erase(0, nl + 1);
      return true;
    }
    if (out_pipe_ < 0) return false;
    pollfd p{out_pipe_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
    char buf[4096];
    ssize_t n = ::read(out_pipe_, buf, sizeof buf);
    if (n <= 0) return false;
    out_text_.append(buf, static_cast<std::size_t>(n));
  }
}

ChildProgram::~ChildProgram() {
  close_stdout();
  if (pid_ > 0 && status_ < 0) {
    ::kill(pid_, SIGKILL);
    int st = 0;
    ::waitpid(pid_, &st, 0);
  }
}

void ChildProgram::signal(int sig) {
  if (pid_ > 0 && status_ < 0) ::kill(pid_, sig);
}

bool ChildProgram::wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return false;
  if (status_ >= 0) return true;
  return wait_for(
      [this] {
        int st = 0;
        if (::waitpid(pid_, &st, WNOHANG) != pid_) return false;
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return true;
      },
      timeout);
}

bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace zel::test
