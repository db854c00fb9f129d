#include "platform/exit.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <fcntl.h>
#include <unistd.h>

namespace zel {

namespace {

struct ExitState {
  std::map<int, std::function<void()>> cleanups;
  int next_id = 1;
  std::function<void()> final_step;
  std::function<void(int)> handler;
  std::string kept;
  bool exiting = false;
  int first_status = 0;
};

ExitState& state() {
  static ExitState s;
  return s;
}

volatile std::sig_atomic_t signal_seen = 0;
int deferrals = 0;
// Written by the handler, so that a wait that was about to begin when the
// signal came ends at once instead of sleeping its full length.
int wake_pipe[2] = {-1, -1};

extern "C" void on_signal(int sig) {
  // The first signal is the one the program ends with; later ones (the
  // second SIGHUP of a closed terminal) change nothing.
  if (signal_seen == 0) signal_seen = sig;
  if (wake_pipe[1] >= 0) {
    int saved = errno;
    ssize_t ignored = write(wake_pipe[1], "s", 1);
    (void)ignored;
    errno = saved;
  }
}

void drain_wake_pipe() {
  char buf[64];
  if (wake_pipe[0] >= 0)
    while (read(wake_pipe[0], buf, sizeof buf) > 0) {
    }
}

}  // namespace

CleanupHandle& CleanupHandle::operator=(CleanupHandle&& other) noexcept {
  if (this != &other) {
    release();
    id_ = other.id_;
    other.id_ = 0;
  }
  return *this;
}

CleanupHandle::~CleanupHandle() { release(); }

void CleanupHandle::release() {
  if (id_ != 0 && !state().exiting) state().cleanups.erase(id_);
  id_ = 0;
}

CleanupHandle on_exit_cleanup(std::function<void()> step) {
  int id = state().next_id++;
  state().cleanups.emplace(id, std::move(step));
  return CleanupHandle(id);
}

void set_final_step(std::function<void()> step) { state().final_step = std::move(step); }

void keep_for_terminal(const std::string& message) { state().kept += message; }
const std::string& kept_messages() { return state().kept; }

void set_exit_handler(std::function<void(int)> handler) { state().handler = std::move(handler); }

void reset_exit_state() {
  auto handler = state().handler;
  // Handles of the forgotten clean-ups may still be released later: their
  // numbers are never given out again.
  const int next_id = state().next_id;
  state() = ExitState{};
  state().handler = handler;
  state().next_id = next_id;
  signal_seen = 0;
  deferrals = 0;
  drain_wake_pipe();
}

bool exiting() { return state().exiting; }

void exit_program(int status) {
  ExitState& s = state();
  if (s.exiting) {
    // A clean-up step ended the program again: finish with the first status.
    std::_Exit(s.first_status);
  }
  s.exiting = true;
  s.first_status = status;
  // Newest first: an action's resources go before the program's own.
  while (!s.cleanups.empty()) {
    auto it = std::prev(s.cleanups.end());
    auto step = std::move(it->second);
    s.cleanups.erase(it);
    try {
      if (step) step();
    } catch (...) {
    }
  }
  if (s.final_step) {
    auto step = std::move(s.final_step);
    try {
      step();
    } catch (...) {
    }
  }
  if (!s.kept.empty()) {
    ssize_t ignored = write(STDERR_FILENO, s.kept.data(), s.kept.size());
    (void)ignored;
  }
  if (s.handler) {
    auto handler = s.handler;
    reset_exit_state();
    handler(status);
  }
  std::exit(status);
}

void internal_error(const char* expression, const char* module, int line) {
  char text[512];
  std::snprintf(text, sizeof text, "Assertion failed: %s, file %s, line %d\n", expression,
                module, line);
  std::cerr << text << std::flush;
  keep_for_terminal(text);
  exit_program(EXIT_INTERNAL);
}

namespace {

// Whose default ends the program and that come from outside it. The
// program's own faults are not among them: nothing it would do after one
// could be trusted.
constexpr int ENDING_SIGNALS[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                                  SIGALRM, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT,
                                  SIGXCPU};
constexpr int STOP_SIGNALS[] = {SIGTSTP, SIGTTIN, SIGTTOU};

}  // namespace

void install_signal_handlers() {
  if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a signal ends the wait it interrupts
  for (int sig : ENDING_SIGNALS) sigaction(sig, &sa, nullptr);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaction(sig, &sa, nullptr);
  for (int sig : STOP_SIGNALS) std::signal(sig, SIG_IGN);
  ignore_write_signals();
}

void ignore_write_signals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

void request_exit(int sig) { on_signal(sig); }

int pending_signal() { return signal_seen; }
int signal_wake_fd() { return wake_pipe[0]; }

void check_exit_request() {
  int sig = signal_seen;
  if (sig != 0 && deferrals == 0 && !state().exiting) exit_program(128 + sig);
}

SignalDeferral::SignalDeferral() { ++deferrals; }
SignalDeferral::~SignalDeferral() {
  if (deferrals > 0) --deferrals;
}

}  // namespace zel
