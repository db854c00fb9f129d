// Turns the bytes a terminal sends into PC keys. Escape sequences of the
// usual terminals (xterm, VT220, rxvt, the Linux console) become the
// extended keys; modifiers in a sequence are ignored, so Ctrl-Up is Up.
// Unknown sequences are dropped whole, and so are the terminal's own
// replies that come late (device attributes, sizes, graphics answers in
// an APC string). UTF-8 characters become their CP437 code; one CP437
// lacks makes no key, and is counted so that the reader can refuse it
// with a beep.
//
// A lone Esc cannot be told from the start of a sequence by the bytes alone:
// the reader calls timeout() when nothing followed the ESC for a while. No
// screen uses Alt keys, so an ESC followed by a key that starts no sequence
// is Esc and then that key, and so is "ESC [" or "ESC O" that goes no
// further.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

#include "platform/keyboard.h"

namespace zel {

class KeyDecoder {
 public:
  // utf8: the terminal sends UTF-8; otherwise bytes above 127 are taken as
  // characters of the locale's single-byte character set.
  explicit KeyDecoder(bool utf8 = true) : utf8_(utf8) {}

  void feed(std::string_view bytes);
  void feed(unsigned char byte);
  // No byte came for the escape timeout: a lone ESC is the Esc key, a bare
  // "ESC [" or "ESC O" is Esc and that key, a longer unfinished sequence is
  // dropped.
  void timeout();
  // An ESC has been seen and the sequence is not finished yet.
  bool in_escape() const { return state_ == State::ESC || state_ == State::CSI ||
                                  state_ == State::SS3 || state_ == State::LINUX_FKEY ||
                                  state_ == State::STRING || state_ == State::STRING_ESC; }

  bool has_key() const { return !keys_.empty(); }
  Key next();  // 0 when there is none
  // Characters without a CP437 code since the last call.
  int take_refused() { return std::exchange(refused_, 0); }

 private:
  enum class State { GROUND, ESC, CSI, SS3, LINUX_FKEY, UTF8, STRING, STRING_ESC };

  void ground(unsigned char b);
  void after_esc(unsigned char b);
  void in_csi(unsigned char b);
  void in_ss3(unsigned char b);
  void in_utf8(unsigned char b);
  void in_string(unsigned char b);
  void finish_csi(unsigned char final_byte);
  void finish_ss3(unsigned char final_byte);
  void push(Key k) { keys_.push_back(k); }
  // Only "ESC [" or "ESC O" so far: nothing that makes a key yet.
  bool bare_introducer() const;
  void push_esc_and_introducer();
  void push_char(int cp437);

  bool utf8_;
  State state_ = State::GROUND;
  std::deque<Key> keys_;
  // Parameter bytes of the sequence being read; a sequence that is not a
  // key (a private marker, an intermediate byte, too long) is only skipped.
  std::string params_;
  bool skip_ = false;
  char32_t code_point_ = 0;
  int utf8_left_ = 0;
  char32_t utf8_min_ = 0;
  int refused_ = 0;
};

}  // namespace zel
