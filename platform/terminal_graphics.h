// Pictures as the terminal's own graphics: the kitty graphics protocol or
// sixel, whichever the terminal says it has when asked. Kept apart from
// curses so that the query replies and the encoders can be checked without
// a terminal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/picture.h"

namespace zel {

enum class PictureMode { CELLS, SIXEL, KITTY };

struct TerminalGraphics {
  bool kitty = false;
  bool sixel = false;
  // The text area in pixels, when the terminal tells; 0 when not.
  int width_px = 0, height_px = 0;
};

// How long the terminal may take to answer; a terminal that does not
// answer in time has no graphics.
constexpr Micros GRAPHICS_QUERY_TIMEOUT_US = 300'000;

// What is sent: a kitty graphics query, a request for the text area's
// size in pixels, and the primary device attributes, which every terminal
// answers last.
std::string graphics_query();

// The replies, as split off the input by the key source (each a whole
// escape sequence).
TerminalGraphics parse_graphics_replies(const std::vector<std::string>& replies);
// The primary device attributes reply, which ends the wait.
bool is_device_attributes_reply(std::string_view reply);

// Sixel data for the picture scaled (nearest pixel) to width x height.
std::string sixel_image(const Picture& picture, int width, int height);
// Kitty graphics commands that show the picture over cols x rows cells at
// the cursor, without moving it; and the one that removes it again.
std::string kitty_image(const Picture& picture, int cols, int rows);
std::string kitty_delete();

// The size in pixels of a picture shown in an area of area_w x area_h
// pixels: as large as fits at the picture's display aspect.
void fit_picture(double display_aspect, int area_w, int area_h, int& width, int& height);

}  // namespace zel
