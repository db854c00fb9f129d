#include "platform/console.h"

#include <iostream>

#include "platform/platform.h"

namespace zel {

namespace {

ConsoleBuf* active_console = nullptr;

// std::cout and std::cerr while they write into the screen: every character
// goes to the console last used, at its cursor and in its attribute.
class StandardBuf : public std::streambuf {
 public:
  explicit StandardBuf(bool is_error) : is_error_(is_error) {}
  ConsoleBuf* target() { return active_console ? active_console : &con().buf(); }

 protected:
  int_type overflow(int_type c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    if (is_error_) standard_error_copy() += static_cast<char>(c);
    target()->put(static_cast<char>(c));
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    for (std::streamsize i = 0; i < n; ++i) overflow(static_cast<unsigned char>(s[i]));
    return n;
  }

 private:
  bool is_error_;
};

StandardBuf& standard_out_buf() {
  static StandardBuf b(false);
  return b;
}
StandardBuf& standard_err_buf() {
  static StandardBuf b(true);
  return b;
}

}  // namespace

Screen& screen() { return platform().screen; }

std::string& standard_error_copy() {
  static std::string copy;
  return copy;
}

// --- ConsoleBuf -----------------------------------------------------------

ConsoleBuf::ConsoleBuf() { setp(nullptr, nullptr); }

ConsoleBuf::~ConsoleBuf() {
  if (active_console == this) active_console = nullptr;
}

void ConsoleBuf::reset() {
  win_ = Rect{};
  attr_ = NORMAL_ATTR;
  x_ = y_ = 1;
}

void ConsoleBuf::activate() {
  active_console = this;
  sync_cursor();
}

void ConsoleBuf::sync_cursor() {
  if (active_console == this) screen().set_cursor(win_.left + x_ - 1, win_.top + y_ - 1);
}

void ConsoleBuf::window(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > SCREEN_COLS || bottom > SCREEN_ROWS || left > right ||
      top > bottom)
    return;
  win_ = Rect{left, top, right, bottom};
  x_ = y_ = 1;
  activate();
}

void ConsoleBuf::clear_window() {
  screen().fill(win_, attr_);
  x_ = y_ = 1;
  activate();
}

void ConsoleBuf::clear_to_eol() {
  int row = win_.top + y_ - 1;
  screen().fill(Rect{win_.left + x_ - 1, row, win_.right, row}, attr_);
  activate();
}

void ConsoleBuf::goto_xy(int col, int row) {
  if (col < 1 || row < 1 || col > win_.width() || row > win_.height()) return;
  x_ = col;
  y_ = row;
  activate();
}

void ConsoleBuf::set_colour(int colour) {
  attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | (colour & 0x8F));
}

void ConsoleBuf::set_background(int colour) {
  attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | ((colour & 0x07) << 4));
}

void ConsoleBuf::insert_line() {
  screen().scroll(Rect{win_.left, win_.top + y_ - 1, win_.right, win_.bottom}, -1, attr_);
  activate();
}

void ConsoleBuf::delete_line() {
  screen().scroll(Rect{win_.left, win_.top + y_ - 1, win_.right, win_.bottom}, 1, attr_);
  activate();
}

void ConsoleBuf::scroll_window(int n) {
  screen().scroll(win_, n, attr_);
  activate();
}

void ConsoleBuf::show_cursor(bool on) { screen().show_cursor(on); }

void ConsoleBuf::newline() {
  x_ = 1;
  if (y_ < win_.height()) {
    ++y_;
  } else {
    screen().scroll(win_, 1, attr_);
  }
}

void ConsoleBuf::put(char ch) {
  auto c = static_cast<unsigned char>(ch);
  switch (c) {
    case '\n':
      newline();
      break;
    case '\r':
      x_ = 1;
      break;
    case '\b':
      if (x_ > 1) --x_;
      break;
    case '\a':
      platform().renderer->bell();
      break;
    case '\t':
      do put(' ');
      while ((x_ - 1) % 8 != 0);
      break;
    default:
      screen().put(win_.left + x_ - 1, win_.top + y_ - 1, c, attr_);
      if (++x_ > win_.width()) newline();
      break;
  }
  activate();
}

ConsoleBuf::int_type ConsoleBuf::overflow(int_type c) {
  if (c == traits_type::eof()) return traits_type::not_eof(c);
  put(static_cast<char>(c));
  return c;
}

std::streamsize ConsoleBuf::xsputn(const char* s, std::streamsize n) {
  for (std::streamsize i = 0; i < n; ++i) put(s[i]);
  return n;
}

// --- streams --------------------------------------------------------------

ConsoleStream::ConsoleStream() : std::ostream(nullptr) { rdbuf(&buf_); }

ConsoleStream& con() {
  static ConsoleStream stream;
  return stream;
}

ConsoleBuf* console_of(std::ostream& os) {
  std::streambuf* b = os.rdbuf();
  if (auto* c = dynamic_cast<ConsoleBuf*>(b)) return c;
  if (auto* s = dynamic_cast<StandardBuf*>(b)) return s->target();
  return nullptr;
}

void redirect_standard_streams(bool into_screen) {
  static std::streambuf* real_out = nullptr;
  static std::streambuf* real_err = nullptr;
  if (into_screen) {
    if (real_out) return;
    real_out = std::cout.rdbuf(&standard_out_buf());
    real_err = std::cerr.rdbuf(&standard_err_buf());
  } else {
    if (!real_out) return;
    std::cout.rdbuf(real_out);
    std::cerr.rdbuf(real_err);
    real_out = real_err = nullptr;
  }
}

// --- manipulators ---------------------------------------------------------

std::ostream& operator<<(std::ostream& os, SetXY m) {
  if (auto* c = console_of(os)) c->goto_xy(m.col, m.row);
  return os;
}
std::ostream& operator<<(std::ostream& os, SetAttr m) {
  if (auto* c = console_of(os)) c->set_attr(m.attr);
  return os;
}
std::ostream& operator<<(std::ostream& os, SetColour m) {
  if (auto* c = console_of(os)) c->set_colour(m.colour);
  return os;
}
std::ostream& operator<<(std::ostream& os, SetBackground m) {
  if (auto* c = console_of(os)) c->set_background(m.colour);
  return os;
}
std::ostream& operator<<(std::ostream& os, Cursor m) {
  if (auto* c = console_of(os)) c->show_cursor(m.on);
  return os;
}
std::ostream& high_video(std::ostream& os) {
  if (auto* c = console_of(os)) c->high_video();
  return os;
}
std::ostream& low_video(std::ostream& os) {
  if (auto* c = console_of(os)) c->low_video();
  return os;
}
std::ostream& norm_video(std::ostream& os) {
  if (auto* c = console_of(os)) c->norm_video();
  return os;
}
std::ostream& clr_eol(std::ostream& os) {
  if (auto* c = console_of(os)) c->clear_to_eol();
  return os;
}

}  // namespace zel
