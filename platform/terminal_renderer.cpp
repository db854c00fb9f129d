#include "platform/terminal_renderer.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <langinfo.h>
#include <string>
#include <vector>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <curses.h>

#include "platform/cp437.h"
#include "platform/terminal_type.h"

namespace zel {

namespace {

volatile std::sig_atomic_t resized = 0;
struct sigaction old_winch {};

extern "C" void on_winch(int) { resized = 1; }

// Our own handler, installed before curses starts, keeps curses from
// installing its own: nothing here calls getch, where curses would act on it.
// poll() is never restarted, so a resize still ends a wait for a key and
// gets redrawn; SA_RESTART spares every other system call an EINTR.
void catch_winch() {
  struct sigaction sa {};
  sa.sa_handler = on_winch;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, &old_winch);
}

void release_winch() { sigaction(SIGWINCH, &old_winch, nullptr); }

bool representable(wchar_t w) {
  char buf[MB_LEN_MAX];
  std::mbstate_t state{};
  return std::wcrtomb(buf, w, &state) != static_cast<std::size_t>(-1);
}

// Greedy word wrap of the size note into lines of at most `width`.
std::vector<std::string> wrap(const std::string& text, int width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = text.find(' ', i);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(i, end - i);
    i = end + 1;
    if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

std::unique_ptr<TerminalRenderer> TerminalRenderer::open() {
  std::unique_ptr<TerminalRenderer> r(new TerminalRenderer());
  if (!r->start()) return nullptr;
  return r;
}

TerminalRenderer::~TerminalRenderer() { shutdown(); }

bool TerminalRenderer::start() {
  // The character set only: numbers stay in the C locale.
  std::setlocale(LC_CTYPE, "");
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

  if (!terminal_type_known(STDOUT_FILENO)) return false;
  catch_winch();
  term_ = newterm(nullptr, stdout, stdin);
  if (!term_) {
    release_winch();
    return false;
  }
  open_ = true;
  raw();  // Ctrl-C, Ctrl-Z, Ctrl-S and Ctrl-Q are keys
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  // Keys are read and decoded by TerminalKeys, never by curses; a key
  // waiting must not hold up drawing either.
  typeahead(-1);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  // Eight-bit input for UTF-8, without curses' meta(), which would switch
  // xterm's Alt key to sending eight-bit characters.
  termios t{};
  if (tcgetattr(STDIN_FILENO, &t) == 0) {
    t.c_iflag &= ~static_cast<tcflag_t>(ISTRIP);
    t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS8;
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
    def_prog_mode();
  }
  setup_colours();
  setup_glyphs();
  rows_ = LINES;
  cols_ = COLS;
  erase();
  return true;
}

void TerminalRenderer::setup_colours() {
  const char* blink = tigetstr(const_cast<char*>("blink"));
  can_blink_ = blink != nullptr && blink != reinterpret_cast<const char*>(-1);
  depth_ = ColourDepth::NONE;
  if (!has_colors() || start_color() != OK) return;
  if (COLORS >= 16 && COLOR_PAIRS >= pair_count(ColourDepth::SIXTEEN))
    depth_ = ColourDepth::SIXTEEN;
  else if (COLORS >= 8 && COLOR_PAIRS >= pair_count(ColourDepth::EIGHT))
    depth_ = ColourDepth::EIGHT;
  else
    return;
  // Pair 0 is the normal attribute: light grey on black, like the PC,
  // whatever colours the terminal uses by default.
  assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  for (int p = 1; p < pair_count(depth_); ++p) {
    PairColours c = pair_colours(p, depth_);
    init_pair(static_cast<short>(p), static_cast<short>(c.fg), static_cast<short>(c.bg));
  }
}

void TerminalRenderer::setup_glyphs() {
  for (int code = 0; code < 256; ++code) {
    auto c = static_cast<std::uint8_t>(code);
    Glyph& g = glyphs_[code];
    auto u = static_cast<wchar_t>(cp437_to_unicode(c));
    // A character the locale cannot show, or one that is not one cell
    // wide, would break the layout: line drawing or ASCII instead.
    if (u < 0x80 || (representable(u) && wcwidth(u) == 1)) {
      g.wide = u;
    } else if (char letter = line_drawing_letter(c)) {
      g.narrow = NCURSES_ACS(letter);
    } else {
      g.narrow = static_cast<unsigned char>(ascii_stand_in(c));
    }
  }
}

bool TerminalRenderer::take_window_size(int* px_w, int* px_h) {
  winsize ws{};
  int rows = LINES, cols = COLS;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows = ws.ws_row;
    cols = ws.ws_col;
  }
  if (px_w) *px_w = ws.ws_xpixel;
  if (px_h) *px_h = ws.ws_ypixel;
  if (rows == rows_ && cols == cols_) return false;
  resizeterm(rows, cols);
  rows_ = rows;
  cols_ = cols;
  return true;
}

void TerminalRenderer::check_size() {
  if (take_window_size()) {
    // What the terminal shows after a resize is anyone's guess: all anew.
    erase();
    clearok(curscr, TRUE);
    shadow_valid_ = false;
    note_shown_ = false;
  }
  bool small = rows_ < SCREEN_ROWS || cols_ < SCREEN_COLS;
  if (small != too_small_) {
    too_small_ = small;
    erase();
    shadow_valid_ = false;
    note_shown_ = false;
  }
}

void TerminalRenderer::show_too_small() {
  if (note_shown_) return;
  char text[160];
  std::snprintf(text, sizeof text,
                "zel needs a terminal of at least %d x %d characters; this one is %d x %d.",
                SCREEN_COLS, SCREEN_ROWS, cols_, rows_);
  erase();
  attrset(A_NORMAL);
  std::vector<std::string> lines = wrap(text, cols_);
  for (int row = 0; row < rows_ && row < static_cast<int>(lines.size()); ++row)
    mvaddnstr(row, 0, lines[row].c_str(), cols_);
  show_cursor(false);
  refresh();
  note_shown_ = true;
}

namespace {

attr_t attrs_of(const CellStyle& s) {
  attr_t attrs = A_NORMAL;
  if (s.bold) attrs |= A_BOLD;
  if (s.blink) attrs |= A_BLINK;
  if (s.reverse) attrs |= A_REVERSE;
  return attrs;
}

void put_wide(int row, int col, wchar_t w, attr_t attrs, int pair) {
  wchar_t text[2] = {w, L'\0'};
  cchar_t cc;
  setcchar(&cc, text, attrs, static_cast<short>(pair), nullptr);
  mvadd_wch(row, col, &cc);
}

}  // namespace

void TerminalRenderer::put_glyph(int row, int col, const Glyph& g, unsigned long attrs, int pair) {
  if (g.wide)
    put_wide(row, col, g.wide, static_cast<attr_t>(attrs), pair);
  else
    mvaddch(row, col, static_cast<chtype>(g.narrow) | attrs | COLOR_PAIR(pair));
}

void TerminalRenderer::draw_cell(int col, int row, const Cell& cell) {
  CellStyle s = cell_style(cell.attr, depth_, can_blink_);
  put_glyph(row, col, glyphs_[cell.ch], attrs_of(s), s.pair);
}

void TerminalRenderer::show_cursor(bool on) {
  int want = on ? 1 : 0;
  if (want == cursor_shown_) return;
  curs_set(want);
  cursor_shown_ = want;
}

void TerminalRenderer::present(const Screen& screen) {
  if (!open_ || picture_shown_) return;
  check_size();
  if (too_small_) {
    show_too_small();
    return;
  }
  for (int r = 0; r < SCREEN_ROWS; ++r)
    for (int c = 0; c < SCREEN_COLS; ++c) {
      const Cell& cell = screen.at(c + 1, r + 1);
      Cell& shown = shadow_[r][c];
      if (shadow_valid_ && shown == cell) continue;
      draw_cell(c, r, cell);
      shown = cell;
    }
  shadow_valid_ = true;
  int col = std::min(std::max(screen.cursor_col(), 1), SCREEN_COLS);
  int row = std::min(std::max(screen.cursor_row(), 1), SCREEN_ROWS);
  move(row - 1, col - 1);
  show_cursor(screen.cursor_visible());
  refresh();
}

void TerminalRenderer::follow_resize(const Screen& screen) {
  if (!resized) return;
  resized = 0;
  if (picture_shown_)
    draw_picture();
  else
    present(screen);
}

// --- pictures ----------------------------------------------------------------

void TerminalRenderer::write_raw(const std::string& bytes) {
  // Past curses, which has flushed what it had: the terminal's own graphics.
  std::fflush(stdout);
  for (std::size_t sent = 0; sent < bytes.size();) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data() + sent, bytes.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

void TerminalRenderer::choose_picture_mode() {
  if (!probed_) {
    probed_ = true;
    const char* want = std::getenv("ZEL_PICTURE");
    std::string w = want ? want : "";
    if (w == "cells") {
    } else if (w == "sixel") {
      graphics_.sixel = true;
    } else if (w == "kitty") {
      graphics_.kitty = true;
    } else if (probe_) {
      graphics_ = probe_();
    }
    // A query may have left traces on a terminal that does not know it.
    clearok(curscr, TRUE);
  }
  winsize ws{};
  bool pixels_known = (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_xpixel > 0 &&
                       ws.ws_ypixel > 0) ||
                      (graphics_.width_px > 0 && graphics_.height_px > 0);
  if (graphics_.kitty)
    mode_ = PictureMode::KITTY;
  else if (graphics_.sixel && pixels_known)
    mode_ = PictureMode::SIXEL;  // sized to fit, so that nothing scrolls
  else
    mode_ = PictureMode::CELLS;
}

void TerminalRenderer::show_picture(const Picture& picture) {
  if (!open_) return;
  picture_ = picture;
  if (!picture_shown_) {
    choose_picture_mode();
    picture_shown_ = true;
    braille_ = utf8_ && representable(0x28FF) && wcwidth(0x28FF) == 1;
  }
  draw_picture();
}

void TerminalRenderer::draw_picture_cell(int col, int row, const PictureCell& cell) {
  // Pictures do not blink.
  CellStyle s = cell_style(cell.attr, depth_);
  s.blink = false;
  const attr_t attrs = attrs_of(s);
  char32_t ch = cell.ch;
  bool braille = ch > BRAILLE_BLANK && ch <= BRAILLE_BLANK + 0xFF;
  if (braille && !braille_) {
    // Without Braille: the more dots, the heavier the character.
    int dots = __builtin_popcount(static_cast<unsigned>(ch - BRAILLE_BLANK));
    ch = dots <= 2 ? U'.' : dots <= 5 ? U':' : U'#';
  }
  if (ch == BRAILLE_BLANK) ch = U' ';
  auto w = static_cast<wchar_t>(ch);
  if (ch < 0x80 || (utf8_ && representable(w) && wcwidth(w) == 1)) {
    put_wide(row, col, w, attrs, s.pair);
  } else {
    int code = unicode_to_cp437(ch);
    put_glyph(row, col, glyphs_[code < 0 ? '?' : code], attrs, s.pair);
  }
}

void TerminalRenderer::draw_picture() {
  int window_px_w = 0, window_px_h = 0;
  take_window_size(&window_px_w, &window_px_h);
  shadow_valid_ = false;
  note_shown_ = false;
  show_cursor(false);
  if (mode_ == PictureMode::CELLS) {
    CellPicture v = cell_view(picture_, cols_, rows_);
    for (int r = 1; r <= v.rows; ++r)
      for (int c = 1; c <= v.cols; ++c) draw_picture_cell(c - 1, r - 1, v.at(c, r));
    refresh();
    return;
  }
  if (mode_ == PictureMode::KITTY) write_raw(kitty_delete());
  erase();
  clearok(curscr, TRUE);
  refresh();
  int px_w = window_px_w > 0 ? window_px_w : graphics_.width_px;
  int px_h = window_px_h > 0 ? window_px_h : graphics_.height_px;
  double cell_w = px_w > 0 ? static_cast<double>(px_w) / cols_ : 1.0;
  double cell_h = px_h > 0 ? static_cast<double>(px_h) / rows_ : 2.0;  // a guess: cells twice as high
  char at[32];
  if (mode_ == PictureMode::KITTY) {
    int w = 0, h = 0;
    fit_picture(picture_.display_aspect, static_cast<int>(cols_ * cell_w * 100),
                static_cast<int>(rows_ * cell_h * 100), w, h);
    int c = std::clamp(static_cast<int>(std::lround(w / 100.0 / cell_w)), 1, cols_);
    int r = std::clamp(static_cast<int>(std::lround(h / 100.0 / cell_h)), 1, rows_);
    std::snprintf(at, sizeof at, "\x1b[1;%dH", (cols_ - c) / 2 + 1);
    write_raw(at + kitty_image(picture_, c, r));
  } else {
    // The last row stays free: an image down to the bottom would scroll.
    int w = 0, h = 0;
    fit_picture(picture_.display_aspect, static_cast<int>(cols_ * cell_w),
                static_cast<int>((rows_ - 1) * cell_h), w, h);
    int col = static_cast<int>((cols_ * cell_w - w) / 2 / cell_w);
    std::snprintf(at, sizeof at, "\x1b[1;%dH", col + 1);
    write_raw(at + sixel_image(picture_, w, h));
  }
}

void TerminalRenderer::end_picture() {
  if (!open_ || !picture_shown_) return;
  picture_shown_ = false;
  if (mode_ == PictureMode::KITTY) write_raw(kitty_delete());
  // Everything anew on the next present, as it was before.
  erase();
  clearok(curscr, TRUE);
  shadow_valid_ = false;
  note_shown_ = false;
  too_small_ = false;
  cursor_shown_ = -1;
  picture_ = Picture{};
}

void TerminalRenderer::bell() {
  if (open_) beep();
}

void TerminalRenderer::shutdown() {
  if (!open_) return;
  if (picture_shown_ && mode_ == PictureMode::KITTY) write_raw(kitty_delete());
  picture_shown_ = false;
  open_ = false;
  // Back as it was: cursor shown, attributes reset, the shell's screen and
  // modes restored by endwin.
  curs_set(1);
  attrset(A_NORMAL);
  refresh();
  endwin();
  delscreen(term_);
  term_ = nullptr;
  release_winch();
}

}  // namespace zel
