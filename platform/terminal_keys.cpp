#include "platform/terminal_keys.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <linux/keyboard.h>
#include <linux/tiocl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/exit.h"
#include "platform/platform.h"

namespace zel {

namespace {

// The kernel's shift state of the console on fd, or -1 when fd is not one.
int kernel_shift_state(int fd) {
  char arg = TIOCL_GETSHIFTSTATE;
  if (ioctl(fd, TIOCLINUX, &arg) != 0) return -1;
  return static_cast<unsigned char>(arg);
}

[[noreturn]] void terminal_gone() {
  // The terminal was closed under us: end as a hang-up would.
  exit_program(128 + SIGHUP);
}

}  // namespace

int pc_shift_flags(unsigned state) {
  auto held = [state](int kg) { return (state >> kg) & 1U; };
  int flags = 0;
  if (held(KG_SHIFT) || held(KG_SHIFTL)) flags |= SHIFT_LEFT;
  if (held(KG_SHIFTR)) flags |= SHIFT_RIGHT;
  if (held(KG_CTRL) || held(KG_CTRLL) || held(KG_CTRLR)) flags |= SHIFT_CTRL;
  if (held(KG_ALT) || held(KG_ALTGR)) flags |= SHIFT_ALT;
  return flags;
}

TerminalKeys::TerminalKeys(int fd, bool utf8)
    : fd_(fd), decoder_(utf8), linux_console_(kernel_shift_state(fd) >= 0) {}

bool TerminalKeys::wait_readable(int timeout_ms) {
  // A signal (a resize) must not cut the escape timeout short.
  timespec start{}, now{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (int left = timeout_ms;;) {
    pollfd p{fd_, POLLIN, 0};
    int n = poll(&p, 1, left);
    if (n >= 0 || errno != EINTR) return n > 0;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long spent = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1'000'000;
    left = timeout_ms - static_cast<int>(spent);
    if (left <= 0) return false;
  }
}

bool TerminalKeys::read_available() {
  // Poll first and read only then: fd 0 stays blocking, as the shell that
  // shares it expects.
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return false;
  if (p.revents & POLLNVAL) terminal_gone();
  std::array<char, 256> buf;
  ssize_t n = read(fd_, buf.data(), buf.size());
  if (n > 0) {
    decoder_.feed(std::string_view(buf.data(), static_cast<std::size_t>(n)));
    // A character the PC has no code for is refused, never dropped unheard.
    if (decoder_.take_refused() > 0) platform().renderer->bell();
    return true;
  }
  if (n == 0 || (errno != EINTR && errno != EAGAIN)) terminal_gone();
  return false;
}

bool TerminalKeys::key_waiting() {
  if (on_poll_) on_poll_();
  // Keys are judged by what the screen showed when they came in.
  bool hidden = screen_hidden_ && screen_hidden_();
  if (!decoder_.has_key()) read_available();
  // The rest of an escape sequence comes at once; if nothing follows the
  // ESC for a moment, it was the Esc key.
  while (!decoder_.has_key() && decoder_.in_escape()) {
    if (!wait_readable(ESC_TIMEOUT_MS)) {
      decoder_.timeout();
      break;
    }
    read_available();
  }
  // A resize during the escape wait would otherwise wait for the next one.
  if (on_poll_) on_poll_();
  if (hidden && decoder_.has_key()) {
    while (decoder_.has_key()) decoder_.next();
    platform().renderer->bell();  // once for what came together, not per key
  }
  return decoder_.has_key();
}

Key TerminalKeys::read_key() { return decoder_.next(); }

int TerminalKeys::shift_flags() {
  if (!linux_console_) return -1;
  int state = kernel_shift_state(fd_);
  return state < 0 ? -1 : pc_shift_flags(static_cast<unsigned>(state));
}

}  // namespace zel
