#include "platform/terminal_renderer.h"

#include <clocale>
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

void TerminalRenderer::check_size() {
  winsize ws{};
  int rows = LINES, cols = COLS;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows = ws.ws_row;
    cols = ws.ws_col;
  }
  if (rows != rows_ || cols != cols_) {
    resizeterm(rows, cols);
    rows_ = rows;
    cols_ = cols;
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

void TerminalRenderer::draw_cell(int col, int row, const Cell& cell) {
  CellStyle s = cell_style(cell.attr, depth_);
  attr_t attrs = A_NORMAL;
  if (s.bold) attrs |= A_BOLD;
  if (s.blink) attrs |= A_BLINK;
  if (s.reverse) attrs |= A_REVERSE;
  const Glyph& g = glyphs_[cell.ch];
  if (g.wide) {
    wchar_t text[2] = {g.wide, L'\0'};
    cchar_t cc;
    setcchar(&cc, text, attrs, static_cast<short>(s.pair), nullptr);
    mvadd_wch(row, col, &cc);
  } else {
    mvaddch(row, col, static_cast<chtype>(g.narrow) | attrs | COLOR_PAIR(s.pair));
  }
}

void TerminalRenderer::show_cursor(bool on) {
  int want = on ? 1 : 0;
  if (want == cursor_shown_) return;
  curs_set(want);
  cursor_shown_ = want;
}

void TerminalRenderer::present(const Screen& screen) {
  if (!open_) return;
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
  present(screen);
}

void TerminalRenderer::bell() {
  if (open_) beep();
}

void TerminalRenderer::shutdown() {
  if (!open_) return;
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
