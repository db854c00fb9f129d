// The profile editor's page: the function key box, the title and one
// lettered row per parameter.
#pragma once

#include <cstdint>
#include <string>

#include "profile/profile_holder.h"

namespace zel {

struct EditorView {
  const char* title = nullptr;  // the caller's title; null for the profile's name
  bool test_mode = false;       // the battery test's channel set-up
  int charge_ch = 0;            // the channel charge currents are shown for
};

// Clears the screen (serving a pending pause) and draws the whole page,
// ending with the prompt.
void draw_profile_screen(const ProfileHolder& holder, const EditorView& view);

// A current in mA as the page shows it: "330mA", "1.2A".
std::string current_text(std::uint16_t ma);

}  // namespace zel
