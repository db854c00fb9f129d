// The built program as a child process of the test, without a terminal
// (it then runs on its in-memory screen): for what only a real process
// shows, such as signals from outside and being killed.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zel::test {

class ChildProgram {
 public:
  struct Options {
    // Standard output into a pipe of one page that the test reads
    // (stdout_fd()); a program that writes faster waits for the test.
    bool stdout_to_pipe = false;
    // ... whose reader has already gone: every write to it fails (EPIPE).
    bool stdout_reader_gone = false;
    // A file-size limit (RLIMIT_FSIZE) from the start: a full disk that
    // set_file_size_limit() can empty again.
    std::optional<rlim_t> file_size_limit;
    // Added to the environment ("NAME=value"), e.g. the emulated serial port.
    std::vector<std::string> env;
  };

  // Runs the program (ZEL_BINARY) with these arguments in `cwd`; its
  // standard output and error go to files there.
  ChildProgram(const std::vector<std::string>& args, const std::string& cwd)
      : ChildProgram(args, cwd, Options{}) {}
  ChildProgram(const std::vector<std::string>& args, const std::string& cwd, const Options& options);
  // Kills it when it still runs.
  ~ChildProgram();
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  void signal(int sig);
  // The running program's file-size limit from now on (at most its hard
  // limit; RLIM_INFINITY: that).
  bool set_file_size_limit(rlim_t bytes);
  // The read end of its standard output (Options::stdout_to_pipe), -1 once
  // closed; closing it is a reader that has gone away.
  int stdout_fd() const { return out_pipe_; }
  void close_stdout();
  // Reads standard output up to the next line end (without it); false at
  // its end, or when nothing came for `timeout`.
  bool read_line(std::string& line, std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Waits until it has ended (true) or the time is up.
  bool wait(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // As a shell gives it: the exit status, or 128 + the signal that ended it.
  int status() const { return status_; }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  int out_pipe_ = -1;
  std::string out_text_;
};

// Polls until `done` holds (true) or the time is up.
bool wait_for(const std::function<bool()>& done,
              std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace zel::test
