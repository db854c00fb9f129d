// What shows the screen to a person. The terminal renderer draws it with
// ncursesw; the null renderer shows nothing (tests, and runs without a
// terminal), where the screen itself is read instead.
#pragma once

#include "platform/screen.h"

namespace zel {

class Renderer {
 public:
  virtual ~Renderer() = default;
  // Shows what changed since the last call.
  virtual void present(const Screen& screen) = 0;
  virtual void bell() = 0;
  // Gives the terminal back (the way out calls it; it may be called twice).
  virtual void shutdown() {}
};

class NullRenderer final : public Renderer {
 public:
  void present(const Screen&) override {}
  void bell() override {}
};

}  // namespace zel
