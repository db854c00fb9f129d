// The system's print spooler, for a parallel printer the machine has no
// port for: a raw job to the queue, through `lp -o raw` (CUPS) or, where
// only the BSD client is there, `lpr -l`. The client runs from an argument
// list, never through a shell; the job goes to its standard input.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/device_writer.h"
#include "platform/print_job.h"

extern char** environ;

namespace zel {

namespace {

// The first executable of that name in PATH.
std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = end > start ? dirs.substr(start, end - start) : std::string(".");
    candidate += '/';
    candidate += name;
    struct stat st {};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return {};
}

// SIGPIPE held back while writing to the client: a client that ends early
// is an error of the job, not the end of the program.
class PipeSignalBlock {
 public:
  PipeSignalBlock() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGPIPE);
    sigprocmask(SIG_BLOCK, &set_, &old_);
  }
  ~PipeSignalBlock() {
    timespec zero{0, 0};
    while (sigtimedwait(&set_, nullptr, &zero) > 0) {
    }
    sigprocmask(SIG_SETMASK, &old_, nullptr);
  }
  PipeSignalBlock(const PipeSignalBlock&) = delete;
  PipeSignalBlock& operator=(const PipeSignalBlock&) = delete;

 private:
  sigset_t set_{};
  sigset_t old_{};
};

class SpoolerDestination final : public PrintDestination {
 public:
  SpoolerDestination(const PrintTarget& t, const DeliveryOptions& o) : PrintDestination(t, o) {
    const std::string& queue = target().queue;
    if (!queue.empty() && !valid_queue_name(queue)) {
      fail(PrinterStatus::PrinterIoError);
      return;
    }
    std::vector<std::string> args;
    std::string program = find_program("lp");
    if (!program.empty()) {
      args = {"lp"};
      if (!queue.empty()) args.insert(args.end(), {"-d", queue});
      args.insert(args.end(), {"-o", "raw", "-t", "zel"});
    } else if (!(program = find_program("lpr")).empty()) {
      args = {"lpr"};
      if (!queue.empty()) args.insert(args.end(), {"-P", queue});
      args.insert(args.end(), {"-l", "-J", "zel"});
    } else {
      fail(PrinterStatus::PrinterIoError);
      return;
    }
    start(program, args);
    if (pid_ > 0) guard_exit();
  }
  ~SpoolerDestination() override { drop(); }

 protected:
  bool deliver(const std::uint8_t* bytes, std::size_t n) override {
    if (fd_ < 0) {
      fail(PrinterStatus::PrinterIoError);
      return false;
    }
    PipeSignalBlock hold;
    PrinterStatus failure = PrinterStatus::Normal;
    if (write_to_device(fd_, bytes, n, options(), WriteErrorMeaning::Spooler, failure)) return true;
    fail(failure);
    return false;
  }

  PrinterStatus complete() override {
    if (pid_ <= 0) return PrinterStatus::PrinterIoError;
    ::close(fd_);
    fd_ = -1;
    // The job is the spooler's once its client has taken all of it.
    const int status = wait_client();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? PrinterStatus::Normal
                                                         : PrinterStatus::PrinterIoError;
  }

  void abandon() override {
    // Ended before it sees the end of its input, the client queues nothing.
    if (pid_ > 0) kill(pid_, SIGTERM);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (pid_ > 0) wait_client();
  }

 private:
  void start(const std::string& program, const std::vector<std::string>& args) {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) {
      fail(PrinterStatus::PrinterIoError);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, p[0], 0);
    // Its messages would land on the program's screen.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Nothing else of the program's (the unit's serial port) goes with it.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // What the program ignores is the spooler's own again.
    for (int s : {SIGPIPE, SIGXFSZ, SIGTSTP, SIGTTIN, SIGTTOU, SIGINT, SIGTERM, SIGHUP, SIGQUIT})
      sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int r = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(p[0]);
    if (r != 0) {
      ::close(p[1]);
      fail(PrinterStatus::PrinterIoError);
      return;
    }
    pid_ = pid;
    fd_ = p[1];
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  }

  int wait_client() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0) {
      if (errno != EINTR) {
        status = -1;
        break;
      }
    }
    pid_ = -1;
    return status;
  }

  pid_t pid_ = -1;
  int fd_ = -1;
};

}  // namespace

std::unique_ptr<PrintDestination> open_print_spooler(const PrintTarget& target,
                                                     const DeliveryOptions& options) {
  return std::make_unique<SpoolerDestination>(target, options);
}

}  // namespace zel
