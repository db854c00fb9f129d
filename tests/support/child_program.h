// The built program as a child process of the test, without a terminal
// (it then runs on its in-memory screen): for what only a real process
// shows, such as signals from outside and being killed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace zel::test {

class ChildProgram {
 public:
  // Runs the program (ZEL_BINARY) with these arguments in `cwd`; its
  // standard output and error go to files there.
  ChildProgram(const std::vector<std::string>& args, const std::string& cwd);
  // Kills it when it still runs.
  ~ChildProgram();
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  bool started() const { return pid_ > 0; }
  void signal(int sig);
  // Waits until it has ended (true) or the time is up.
  bool wait(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // As a shell gives it: the exit status, or 128 + the signal that ended it.
  int status() const { return status_; }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

// Polls until `done` holds (true) or the time is up.
bool wait_for(const std::function<bool()>& done,
              std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace zel::test
