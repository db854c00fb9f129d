#include "platform/terminal_key_decoder.h"

#include <cwchar>

#include "platform/cp437.h"

namespace zel {

namespace {

constexpr unsigned char ESC_BYTE = 0x1B;
constexpr std::size_t MAX_PARAMS = 16;  // longer than any key sequence
constexpr Key SHIFT_TAB = keys::extended(0x0F);
constexpr Key CTRL_AT = keys::extended(0x03);  // Ctrl-@ (Ctrl-Space) on the PC

// The number before the first ';' (modifiers follow it), 0 when absent,
// -1 when it is not a plain number.
int first_param(const std::string& params) {
  int n = 0;
  for (char c : params) {
    if (c == ';') break;
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
    if (n > 1000) return -1;
  }
  return n;
}

// "CSI n ~" keys: VT220 and xterm numbers, rxvt's 7 and 8 for Home and End.
Key tilde_key(int n) {
  switch (n) {
    case 1: case 7: return keys::HOME;
    case 2: return keys::INS;
    case 3: return keys::DEL;
    case 4: case 8: return keys::END;
    case 5: return keys::PGUP;
    case 6: return keys::PGDN;
    case 11: case 12: case 13: case 14: case 15: return keys::function_key(n - 10);
    case 17: case 18: case 19: case 20: case 21: return keys::function_key(n - 11);
    default: return 0;  // F11, F12 and the rest: no such key on the PC
  }
}

// Final letters shared by CSI and SS3: arrows, Home, End, F1-F4 (VT100);
// lower-case arrows are rxvt's shifted or controlled ones.
Key letter_key(unsigned char f) {
  switch (f) {
    case 'A': case 'a': return keys::UP;
    case 'B': case 'b': return keys::DOWN;
    case 'C': case 'c': return keys::RIGHT;
    case 'D': case 'd': return keys::LEFT;
    case 'H': return keys::HOME;
    case 'F': return keys::END;
    case 'P': return keys::F1;
    case 'Q': return keys::F2;
    case 'R': return keys::F3;
    case 'S': return keys::F4;
    default: return 0;
  }
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes) {
  for (char c : bytes) feed(static_cast<unsigned char>(c));
}

void KeyDecoder::feed(unsigned char b) {
  switch (state_) {
    case State::GROUND: ground(b); break;
    case State::ESC: after_esc(b); break;
    case State::CSI: in_csi(b); break;
    case State::SS3: in_ss3(b); break;
    case State::LINUX_FKEY:
      state_ = State::GROUND;
      if (b >= 'A' && b <= 'E') {
        push(keys::function_key(b - 'A' + 1));
      } else if (b < 0x20 || b >= 0x7F) {
        ground(b);  // not part of a sequence: the sequence is dropped, the byte kept
      }
      break;
    case State::UTF8: in_utf8(b); break;
    case State::STRING:
    case State::STRING_ESC: in_string(b); break;
  }
}

void KeyDecoder::timeout() {
  if (state_ == State::ESC) {
    push(keys::ESC);
  } else if (bare_introducer()) {
    push_esc_and_introducer();
  }
  if (in_escape()) state_ = State::GROUND;
}

bool KeyDecoder::bare_introducer() const {
  return (state_ == State::CSI || state_ == State::SS3) && params_.empty() && !skip_;
}

void KeyDecoder::push_esc_and_introducer() {
  push(keys::ESC);
  push(key_for_char(state_ == State::CSI ? '[' : 'O'));
}

Key KeyDecoder::next() {
  if (keys_.empty()) return 0;
  Key k = keys_.front();
  keys_.pop_front();
  return k;
}

void KeyDecoder::push_char(int cp437) {
  if (cp437 < 0) {
    ++refused_;
    return;
  }
  push(key_for_char(static_cast<unsigned char>(cp437)));
}

void KeyDecoder::ground(unsigned char b) {
  switch (b) {
    case ESC_BYTE: state_ = State::ESC; return;
    case '\r': case '\n': push(keys::ENTER); return;
    case 0x7F: case 0x08: push(keys::BACKSPACE); return;
    case '\t': push(keys::TAB); return;
    case 0x00: push(CTRL_AT); return;
    default: break;
  }
  if (b < 0x80) {
    push(key_for_char(b));
  } else if (!utf8_) {
    std::wint_t w = std::btowc(b);
    push_char(w != WEOF ? unicode_to_cp437(static_cast<char32_t>(w)) : -1);
  } else if (b >= 0xC2 && b <= 0xF4) {
    state_ = State::UTF8;
    utf8_left_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    utf8_min_ = b >= 0xF0 ? 0x10000 : b >= 0xE0 ? 0x800 : 0x80;
    code_point_ = b & (b >= 0xF0 ? 0x07 : b >= 0xE0 ? 0x0F : 0x1F);
  }
  // Other bytes above 127 cannot start a UTF-8 character: dropped.
}

void KeyDecoder::in_utf8(unsigned char b) {
  if ((b & 0xC0) != 0x80) {
    // Broken character: dropped; the byte may start something new.
    state_ = State::GROUND;
    ground(b);
    return;
  }
  code_point_ = (code_point_ << 6) | (b & 0x3F);
  if (--utf8_left_ > 0) return;
  state_ = State::GROUND;
  bool valid = code_point_ >= utf8_min_ && code_point_ <= 0x10FFFF &&
               !(code_point_ >= 0xD800 && code_point_ <= 0xDFFF);
  if (valid) push_char(unicode_to_cp437(code_point_));
}

void KeyDecoder::after_esc(unsigned char b) {
  params_.clear();
  skip_ = false;
  if (b == '[') {
    state_ = State::CSI;
  } else if (b == 'O') {
    state_ = State::SS3;
  } else if (b == '_') {
    state_ = State::STRING;  // an application program command: a reply, never a key
  } else if (b == ESC_BYTE) {
    push(keys::ESC);  // Esc twice in quick succession; the second may start a sequence
  } else {
    // No screen uses Alt keys: a key right after Esc (a fast typist, a
    // paste, a slow link) is Esc and then that key.
    push(keys::ESC);
    state_ = State::GROUND;
    ground(b);
  }
}

void KeyDecoder::in_csi(unsigned char b) {
  if (b == '[' && params_.empty() && !skip_) {
    state_ = State::LINUX_FKEY;  // Linux console F1-F5: ESC [ [ A..E
  } else if (b >= 0x30 && b <= 0x3F) {
    if (params_.size() < MAX_PARAMS)
      params_ += static_cast<char>(b);
    else
      skip_ = true;
  } else if (b == '$' && !params_.empty()) {
    finish_csi(b);  // rxvt's Shift-modified "CSI n $"
  } else if (b >= 0x20 && b <= 0x2F) {
    skip_ = true;  // intermediate bytes: not a key
  } else if (b >= 0x40 && b <= 0x7E) {
    finish_csi(b);
  } else {
    // A control byte breaks the sequence off; it is a key of its own, and
    // after a bare "ESC [" those two were typed keys too.
    if (bare_introducer()) push_esc_and_introducer();
    state_ = State::GROUND;
    ground(b);
  }
}

void KeyDecoder::in_string(unsigned char b) {
  if (state_ == State::STRING_ESC) {
    if (b == '\\') {
      state_ = State::GROUND;
    } else {
      state_ = State::ESC;  // not the string's end: a new sequence
      after_esc(b);
    }
    return;
  }
  if (b == ESC_BYTE)
    state_ = State::STRING_ESC;
  else if (b == 0x07)
    state_ = State::GROUND;
}

void KeyDecoder::finish_csi(unsigned char f) {
  state_ = State::GROUND;
  if (skip_) return;
  if (!params_.empty() && (params_[0] < '0' || params_[0] > ';')) return;  // private marker
  int n = first_param(params_);
  if (n < 0) return;
  Key k = 0;
  if (f == '~' || f == '^' || f == '@' || f == '$') {
    k = tilde_key(n);  // '^', '@', '$': rxvt with Ctrl, Ctrl-Shift, Shift
  } else if (f == 'Z') {
    if (n <= 1) k = SHIFT_TAB;
  } else if (f >= 'a' && f <= 'd') {
    if (params_.empty()) k = letter_key(f);
  } else if (n <= 1) {
    k = letter_key(f);  // "CSI 1;5A" is Ctrl-Up: the plain key
  }
  if (k) push(k);
}

void KeyDecoder::in_ss3(unsigned char b) {
  if ((b >= '0' && b <= '9') || b == ';') {
    if (params_.size() < MAX_PARAMS)
      params_ += static_cast<char>(b);
    else
      skip_ = true;
  } else if (b >= 0x40 && b <= 0x7E) {
    finish_ss3(b);
  } else {
    if (bare_introducer()) push_esc_and_introducer();
    state_ = State::GROUND;
    ground(b);
  }
}

void KeyDecoder::finish_ss3(unsigned char f) {
  state_ = State::GROUND;
  if (skip_) return;
  if (Key k = letter_key(f)) {
    push(k);
    return;
  }
  // The keypad in application mode.
  if (f == 'M') {
    push(keys::ENTER);
  } else if (f >= 'p' && f <= 'y') {
    push(key_for_char(static_cast<unsigned char>('0' + (f - 'p'))));
  } else {
    static constexpr std::string_view OPS_FROM = "jklmno", OPS_TO = "*+,-./";
    if (auto i = OPS_FROM.find(static_cast<char>(f)); i != std::string_view::npos)
      push(key_for_char(static_cast<unsigned char>(OPS_TO[i])));
  }
}

}  // namespace zel
