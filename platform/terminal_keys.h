// Keys from the terminal: raw bytes from standard input, decoded into PC
// keys. The shift flags come from the kernel on the Linux console and are
// not available anywhere else.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"
#include "platform/terminal_key_decoder.h"

namespace zel {

class TerminalKeys final : public KeySource {
 public:
  // How long the rest of an escape sequence may take before the ESC counts
  // as the Esc key; in real time, whatever clock the program runs on.
  static constexpr int ESC_TIMEOUT_MS = 40;

  explicit TerminalKeys(int fd = 0, bool utf8 = true, int out_fd = 1);

  bool key_waiting() override;
  Key read_key() override;
  // Nothing to watch once the terminal has gone.
  int input_fd() const override { return gone_ ? -1 : fd_; }
  int shift_flags() override;
  bool person() const override { return true; }

  // Sends `request` to the terminal and gathers the escape sequences it
  // answers with, until the primary device attributes reply (which every
  // terminal sends, and sends last) or `timeout` of real time: the
  // terminal answers in real time, whatever clock the program runs on.
  // Keys typed meanwhile stay keys, in their order.
  std::vector<std::string> ask_terminal(std::string_view request, Micros timeout);

  // Called at every look for a key: the renderer follows a resized
  // terminal from here, as a wait for a key ends on SIGWINCH.
  void on_poll(std::function<void()> f) { on_poll_ = std::move(f); }
  // While this says the screen cannot be seen (the terminal is too small
  // for it), keys are dropped with a bell: nothing acts unseen.
  void screen_hidden(std::function<bool()> f) { screen_hidden_ = std::move(f); }

 private:
  // Reads what is there without blocking; false when nothing was.
  bool read_available();
  bool wait_readable(int timeout_ms);
  // The terminal was closed: the program ends as on SIGHUP.
  void terminal_gone();

  int fd_;
  int out_fd_;
  KeyDecoder decoder_;
  bool linux_console_;
  bool gone_ = false;
  std::function<void()> on_poll_;
  std::function<bool()> screen_hidden_;
};

// The PC keyboard flags (SHIFT_RIGHT, SHIFT_LEFT, SHIFT_CTRL, SHIFT_ALT) of
// the Linux kernel's shift state. The usual keymaps give both Shift keys the
// one plain Shift modifier; that counts as the left Shift only, so that one
// key never stands for both sides. Keymaps with ShiftL and ShiftR tell the
// sides apart.
int pc_shift_flags(unsigned kernel_shift_state);

}  // namespace zel
