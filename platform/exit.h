// The single way out of the program. Every ending (Esc in the main menu, a
// fatal start-up error, an internal error, a signal, a key script that ran
// out) goes through exit_program, which runs the registered clean-ups (the
// unit's default control word among them), restores the terminal, shows
// again what must stay readable, and ends the process.
#pragma once

#include <functional>
#include <string>

namespace zel {

// Exit statuses of the program.
constexpr int EXIT_OK = 0;
constexpr int EXIT_FATAL = 1;          // no Settings record, invalid ZEL.INI
constexpr int EXIT_USAGE = 2;          // bad command line or scenario
constexpr int EXIT_INTERNAL = 3;       // an internal consistency check failed
constexpr int EXIT_KEYS_RAN_OUT = 4;   // the --keys script has no more keys
// A signal ends the program with 128 + its number.

// Ends the program through the clean-up path. Re-entry (a clean-up that ends
// the program again) ends at once with the first status.
[[noreturn]] void exit_program(int status);

// An internal error: prints "Assertion failed: <expr>, file <module>, line
// <n>" on the standard error stream, keeps it for the restored terminal and
// ends the program with EXIT_INTERNAL.
[[noreturn]] void internal_error(const char* expression, const char* module, int line);

#define ZEL_ASSERT(expr, module) \
  ((expr) ? static_cast<void>(0) : ::zel::internal_error(#expr, module, __LINE__))

// A clean-up step, run by exit_program in the reverse order of
// registration. The handle removes the step when it goes out of scope.
class CleanupHandle {
 public:
  CleanupHandle() = default;
  explicit CleanupHandle(int id) : id_(id) {}
  CleanupHandle(CleanupHandle&& other) noexcept : id_(other.id_) { other.id_ = 0; }
  CleanupHandle& operator=(CleanupHandle&& other) noexcept;
  CleanupHandle(const CleanupHandle&) = delete;
  CleanupHandle& operator=(const CleanupHandle&) = delete;
  ~CleanupHandle();
  void release();

 private:
  int id_ = 0;
};

[[nodiscard]] CleanupHandle on_exit_cleanup(std::function<void()> step);

// The last steps of the way out, set once by the program's entry: restore
// the terminal, write the screen dump. Run after the clean-ups.
void set_final_step(std::function<void()> step);

// A message that must still be readable after the program has ended: it is
// written again on the real standard error once the terminal is restored.
void keep_for_terminal(const std::string& message);
const std::string& kept_messages();

// Signals from outside only set a flag; every wait checks it, and so does
// every computation that can run long (the simulated unit catching up).
// Every signal whose default would end the program (SIGHUP, SIGINT,
// SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, the real-time signals, ...)
// ends it that way, through the clean-ups; only the program's own faults
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS) are left as
// they are. The stop signals (SIGTSTP, SIGTTIN, SIGTTOU) are ignored: a
// stopped program would leave the unit's loads and chargers as they were,
// unwatched. Call it once the terminal is set up, so that a program started
// in the background still stops there until it is brought to the front.
void install_signal_handlers();
// SIGPIPE and SIGXFSZ ignored: a write to a closed pipe or past the file
// size limit fails (EPIPE, EFBIG) and its writer answers for it.
void ignore_write_signals();
int pending_signal();          // 0 when none
// As if SIGHUP (or sig) had come: the terminal is gone. The first request
// stays the one the program ends with.
void request_exit(int sig);
// Readable once a signal has come (-1 before the handlers are installed):
// every wait of the clock watches it.
int signal_wake_fd();
void check_exit_request();     // ends the program when a signal is pending
bool exiting();                // true once exit_program has begun

// While one lives, a pending signal does not end the program at the next
// wait: its holder looks at pending_signal() and ends its own work first
// (a running battery test writes its closing records). Once the last one
// is gone, the next check ends the program as usual.
class SignalDeferral {
 public:
  SignalDeferral();
  ~SignalDeferral();
  SignalDeferral(const SignalDeferral&) = delete;
  SignalDeferral& operator=(const SignalDeferral&) = delete;
};

// Tests replace the final std::exit with a handler of their own, usually one
// that throws ProgramExited so that an in-process run can be checked.
struct ProgramExited {
  int status;
};
void set_exit_handler(std::function<void(int)> handler);  // empty: std::exit
// Forgets every clean-up, kept message and the re-entry guard (tests).
void reset_exit_state();

}  // namespace zel
