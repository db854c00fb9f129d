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
#include "platform/terminal_graphics.h"

namespace zel {

namespace {

// The kernel's shift state of the console on fd, or -1 when fd is not one.
int kernel_shift_state(int fd) {
  char arg = TIOCL_GETSHIFTSTATE;
  if (ioctl(fd, TIOCLINUX, &arg) != 0) return -1;
  return static_cast<unsigned char>(arg);
}

}  // namespace

void TerminalKeys::terminal_gone() {
  // The terminal was closed under us: a hang-up, whether or not its SIGHUP
  // has come yet. A running test then ends itself, records and all; from
  // here on there is nothing to read.
  gone_ = true;
  request_exit(SIGHUP);
  check_exit_request();
}

int pc_shift_flags(unsigned state) {
  auto held = [state](int kg) { return (state >> kg) & 1U; };
  int flags = 0;
  if (held(KG_SHIFT) || held(KG_SHIFTL)) flags |= SHIFT_LEFT;
  if (held(KG_SHIFTR)) flags |= SHIFT_RIGHT;
  if (held(KG_CTRL) || held(KG_CTRLL) || held(KG_CTRLR)) flags |= SHIFT_CTRL;
  if (held(KG_ALT) || held(KG_ALTGR)) flags |= SHIFT_ALT;
  return flags;
}

TerminalKeys::TerminalKeys(int fd, bool utf8, int out_fd)
    : fd_(fd), out_fd_(out_fd), decoder_(utf8), linux_console_(kernel_shift_state(fd) >= 0) {}

bool TerminalKeys::wait_readable(int timeout_ms) {
  if (gone_) return false;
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
  if (gone_) return false;
  // Poll first and read only then: fd 0 stays blocking, as the shell that
  // shares it expects.
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return false;
  if (p.revents & POLLNVAL) {
    terminal_gone();
    return false;
  }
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
  if (hidden) {
    // An Esc that came with the dropped keys goes with them, whenever its
    // wait ends.
    while (decoder_.in_escape()) {
      if (!wait_readable(ESC_TIMEOUT_MS)) {
        decoder_.timeout();
        break;
      }
      read_available();
    }
  }
  if (hidden && decoder_.has_key()) {
    while (decoder_.has_key()) decoder_.next();
    platform().renderer->bell();  // once for what came together, not per key
  }
  return decoder_.has_key();
}

Key TerminalKeys::read_key() { return decoder_.next(); }

namespace {

// Splits what the terminal sends while a question is open into its replies
// (device attributes, window reports, APC strings) and everything else,
// which is typing.
class ReplySplitter {
 public:
  ReplySplitter(KeyDecoder& keys, std::vector<std::string>& replies)
      : keys_(keys), replies_(replies) {}

  // True once the device attributes reply has come.
  bool feed(std::string_view bytes) {
    for (char c : bytes) byte(static_cast<unsigned char>(c));
    return done_;
  }
  // Time is up: a sequence begun stays with the keys.
  void flush() {
    if (!seq_.empty()) keys_.feed(seq_);
    seq_.clear();
    state_ = State::GROUND;
  }

 private:
  enum class State { GROUND, ESC, CSI, APC, APC_ESC };
  static constexpr std::size_t MAX_REPLY = 4096;

  void byte(unsigned char b) {
    switch (state_) {
      case State::GROUND:
        if (b == 0x1B) {
          seq_.assign(1, '\x1b');
          state_ = State::ESC;
        } else {
          keys_.feed(b);
        }
        return;
      case State::ESC:
        seq_ += static_cast<char>(b);
        if (b == '[') {
          state_ = State::CSI;
        } else if (b == '_') {
          state_ = State::APC;
        } else {
          flush();
        }
        return;
      case State::CSI:
        seq_ += static_cast<char>(b);
        if (b >= 0x40 && b <= 0x7E) {
          bool device_attributes = is_device_attributes_reply(seq_);
          // Keys never end in 't', nor carry the private marker '?'.
          if (device_attributes || b == 't' || (seq_.size() > 2 && seq_[2] == '?')) {
            replies_.push_back(seq_);
            seq_.clear();
            state_ = State::GROUND;
            if (device_attributes) done_ = true;
          } else {
            flush();
          }
        } else if (b < 0x20 || seq_.size() > MAX_REPLY) {
          flush();
        }
        return;
      case State::APC:
      case State::APC_ESC:
        seq_ += static_cast<char>(b);
        if (state_ == State::APC_ESC && b == '\\') {
          replies_.push_back(seq_);
          seq_.clear();
          state_ = State::GROUND;
        } else if (seq_.size() > MAX_REPLY) {
          seq_.clear();  // nothing a key could be part of
          state_ = State::GROUND;
        } else {
          state_ = b == 0x1B ? State::APC_ESC : State::APC;
        }
        return;
    }
  }

  KeyDecoder& keys_;
  std::vector<std::string>& replies_;
  State state_ = State::GROUND;
  std::string seq_;
  bool done_ = false;
};

Micros real_now_us() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<Micros>(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
}

}  // namespace

std::vector<std::string> TerminalKeys::ask_terminal(std::string_view request, Micros timeout) {
  std::vector<std::string> replies;
  for (std::size_t sent = 0; sent < request.size();) {
    ssize_t n = write(out_fd_, request.data() + sent, request.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return replies;
    sent += static_cast<std::size_t>(n);
  }
  if (gone_) return replies;
  ReplySplitter split(decoder_, replies);
  Micros end = real_now_us() + timeout;
  for (;;) {
    check_exit_request();
    Micros left = end - real_now_us();
    if (left <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    int n = poll(&p, 1, static_cast<int>((left + 999) / 1000));
    if (n < 0) continue;  // a signal: looked at above
    if (n == 0) break;
    if (p.revents & POLLNVAL) {
      terminal_gone();
      break;
    }
    std::array<char, 512> buf;
    ssize_t got = read(fd_, buf.data(), buf.size());
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
      terminal_gone();
      break;
    }
    if (got > 0 && split.feed(std::string_view(buf.data(), static_cast<std::size_t>(got)))) break;
  }
  split.flush();
  return replies;
}

int TerminalKeys::shift_flags() {
  if (!linux_console_) return -1;
  int state = kernel_shift_state(fd_);
  return state < 0 ? -1 : pc_shift_flags(static_cast<unsigned>(state));
}

}  // namespace zel
