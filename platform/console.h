// Console streams: std::ostreams that write into the text screen with the
// semantics of a PC text console (window, attribute, cursor, wrap and
// scroll inside the window). Each stream has its own window, attribute and
// cursor; the hardware cursor follows the stream last used. The program's
// standard output and standard error write through the stream last used.
#pragma once

#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>

#include "platform/screen.h"

namespace zel {

class ConsoleBuf : public std::streambuf {
 public:
  ConsoleBuf();
  ~ConsoleBuf() override;
  ConsoleBuf(const ConsoleBuf&) = delete;
  ConsoleBuf& operator=(const ConsoleBuf&) = delete;

  // The window, in screen coordinates; invalid rectangles are ignored.
  // The cursor goes to the window's top left.
  void window(int left, int top, int right, int bottom);
  const Rect& window_rect() const { return win_; }
  void clear_window();               // blanks in the current attribute
  void clear_to_eol();
  void goto_xy(int col, int row);    // window-relative, ignored outside
  int where_x() const { return x_; }
  int where_y() const { return y_; }
  void set_attr(std::uint8_t a) { attr_ = a; }
  std::uint8_t attr() const { return attr_; }
  void set_colour(int colour);       // foreground 0..15, plus 128 for blink
  void set_background(int colour);   // 0..7
  void high_video() { attr_ |= 0x08; }
  void low_video() { attr_ &= static_cast<std::uint8_t>(~0x08); }
  void norm_video() { attr_ = NORMAL_ATTR; }
  void insert_line();                // at the cursor row, the rest moves down
  void delete_line();
  void scroll_window(int n);         // n > 0 up, n < 0 down
  void show_cursor(bool on);
  // Writes one character with console semantics.
  void put(char c);
  // Makes this the stream that the standard streams and the cursor follow.
  void activate();
  // Back to the whole screen, attribute 7, cursor home (tests, start-up).
  void reset();

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;

 private:
  void newline();
  void sync_cursor();

  Rect win_;
  std::uint8_t attr_ = NORMAL_ATTR;
  int x_ = 1, y_ = 1;  // window-relative
};

class ConsoleStream : public std::ostream {
 public:
  ConsoleStream();
  ConsoleStream(const ConsoleStream&) = delete;
  ConsoleStream& operator=(const ConsoleStream&) = delete;

  ConsoleBuf& buf() { return buf_; }
  void window(int left, int top, int right, int bottom) { buf_.window(left, top, right, bottom); }
  void clrscr() { buf_.clear_window(); }
  int where_x() const { return buf_.where_x(); }
  int where_y() const { return buf_.where_y(); }

 private:
  ConsoleBuf buf_;
};

// The program's main console stream (the whole screen at first).
ConsoleStream& con();

// The console behind a stream: a ConsoleStream, or std::cout and std::cerr
// while they write into the screen. nullptr for files and other streams, on
// which the console manipulators do nothing.
ConsoleBuf* console_of(std::ostream& os);

// Sends std::cout and std::cerr into the screen, or back to the real ones.
// What goes to std::cerr is also copied to `err_copy` when given.
void redirect_standard_streams(bool into_screen);
std::string& standard_error_copy();

// --- manipulators ---------------------------------------------------------

struct SetXY { int col, row; };
inline SetXY set_xy(int col, int row) { return {col, row}; }
struct SetAttr { std::uint8_t attr; };
inline SetAttr set_attr(int a) { return {static_cast<std::uint8_t>(a)}; }
struct SetColour { int colour; };
inline SetColour set_colour(int c) { return {c}; }   // plain, not conditional
struct SetBackground { int colour; };
inline SetBackground set_bk(int c) { return {c}; }
struct Cursor { bool on; };
inline Cursor show_cursor(bool on) { return {on}; }

std::ostream& operator<<(std::ostream& os, SetXY m);
std::ostream& operator<<(std::ostream& os, SetAttr m);
std::ostream& operator<<(std::ostream& os, SetColour m);
std::ostream& operator<<(std::ostream& os, SetBackground m);
std::ostream& operator<<(std::ostream& os, Cursor m);

std::ostream& high_video(std::ostream& os);
std::ostream& low_video(std::ostream& os);
std::ostream& norm_video(std::ostream& os);
std::ostream& clr_eol(std::ostream& os);

// The screen every console writes into.
Screen& screen();

}  // namespace zel
