// Shows the screen on the real terminal with ncursesw: CP437 as Unicode
// (or line drawing and ASCII where the locale has no Unicode), the PC
// colours, and only the cells that changed. The 80 x 25 screen sits at the
// top left of a larger terminal; a smaller one gets a note of the size
// needed instead, until it is big enough again.
//
// A picture takes the whole terminal: as a kitty graphics or sixel image
// where the terminal says it can show one (asked once, the first time), or
// else as Braille dots and text cells. The environment variable ZEL_PICTURE
// (cells, sixel or kitty) overrides what the terminal says.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/renderer.h"
#include "platform/terminal_cells.h"
#include "platform/terminal_graphics.h"

struct screen;  // curses' SCREEN, kept out of this header

namespace zel {

class TerminalRenderer final : public Renderer {
 public:
  // Takes over the terminal on standard input and output; nullptr when it
  // cannot (unknown terminal type), leaving the terminal untouched.
  static std::unique_ptr<TerminalRenderer> open();
  ~TerminalRenderer() override;
  TerminalRenderer(const TerminalRenderer&) = delete;
  TerminalRenderer& operator=(const TerminalRenderer&) = delete;

  void present(const Screen& screen) override;
  void bell() override;
  void shutdown() override;

  // After SIGWINCH: redraws for the new size. Cheap when nothing happened.
  void follow_resize(const Screen& screen);

  void show_picture(const Picture& picture) override;
  void end_picture() override;
  bool showing_picture() const override { return picture_shown_; }
  // How the terminal is asked what graphics it has (through the key
  // source, which must see the answer before the keys do).
  void set_graphics_probe(std::function<TerminalGraphics()> probe) { probe_ = std::move(probe); }
  PictureMode picture_mode() const { return mode_; }
  // The note of the size needed shows in place of the screen.
  bool screen_hidden() const { return open_ && too_small_; }

  // The locale's character set is UTF-8 (keys are decoded the same way).
  bool utf8() const { return utf8_; }
  ColourDepth colour_depth() const { return depth_; }

 private:
  // How a CP437 code is drawn: a wide character, or else a curses
  // character (line drawing or ASCII).
  struct Glyph {
    wchar_t wide = 0;
    unsigned long narrow = 0;
  };

  TerminalRenderer() = default;
  bool start();
  void setup_colours();
  void setup_glyphs();
  // Follows the window's size (and tells its pixels where given); true
  // when it changed.
  bool take_window_size(int* px_w = nullptr, int* px_h = nullptr);
  void check_size();
  void show_too_small();
  void put_glyph(int row, int col, const Glyph& g, unsigned long attrs, int pair);
  void draw_cell(int col, int row, const Cell& cell);
  void show_cursor(bool on);
  void choose_picture_mode();
  void draw_picture();
  void draw_picture_cell(int col, int row, const PictureCell& cell);
  void write_raw(const std::string& bytes);

  ::screen* term_ = nullptr;
  bool open_ = false;
  bool utf8_ = false;
  ColourDepth depth_ = ColourDepth::NONE;
  bool can_blink_ = true;
  std::array<Glyph, 256> glyphs_{};
  int rows_ = 0, cols_ = 0;
  bool too_small_ = false;
  bool note_shown_ = false;
  bool shadow_valid_ = false;
  std::array<std::array<Cell, SCREEN_COLS>, SCREEN_ROWS> shadow_{};
  int cursor_shown_ = -1;  // what curs_set was last told; -1 unknown

  std::function<TerminalGraphics()> probe_;
  bool probed_ = false;
  TerminalGraphics graphics_{};
  PictureMode mode_ = PictureMode::CELLS;
  bool picture_shown_ = false;
  bool braille_ = false;  // the locale can show Braille cells
  Picture picture_;
};

}  // namespace zel
