// What shows the screen to a person. The terminal renderer draws it with
// ncursesw; the null renderer shows nothing (tests, and runs without a
// terminal), where the screen itself is read instead.
//
// A picture (the graph) can take the text screen's place for a while: the
// renderer shows it as well as the terminal can, and the text screen comes
// back exactly as it was when the picture ends.
#pragma once

#include "platform/picture.h"
#include "platform/picture_cells.h"
#include "platform/screen.h"

namespace zel {

class Renderer {
 public:
  virtual ~Renderer() = default;
  // Shows what changed since the last call; nothing while a picture is shown.
  virtual void present(const Screen& screen) = 0;
  // False for a renderer with nowhere to show the screen: then nothing
  // need be done to keep it current.
  virtual bool shows_screen() const { return true; }
  virtual void bell() = 0;
  // Gives the terminal back (the way out calls it; it may be called twice).
  virtual void shutdown() {}

  // Shows the picture in place of the text screen, or shows it again after
  // it changed.
  virtual void show_picture(const Picture& picture) = 0;
  // Back to the text screen: the next present draws all of it.
  virtual void end_picture() = 0;
  virtual bool showing_picture() const = 0;
};

// Keeps the character-cell view of a picture shown, for tests to read, at
// a size that stands for the terminal's (80 x 25 unless set).
class NullRenderer final : public Renderer {
 public:
  void present(const Screen&) override {}
  bool shows_screen() const override { return false; }
  void bell() override {}

  void show_picture(const Picture& picture) override;
  void end_picture() override { showing_ = false; }
  bool showing_picture() const override { return showing_; }

  void set_size(int cols, int rows);
  // The last picture shown, as cells; kept after the picture ends.
  const CellPicture& cells() const { return cells_; }
  int pictures_shown() const { return shown_; }

 private:
  int cols_ = SCREEN_COLS, rows_ = SCREEN_ROWS;
  bool showing_ = false;
  int shown_ = 0;
  CellPicture cells_;
};

}  // namespace zel
