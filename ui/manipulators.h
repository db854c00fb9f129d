// Manipulators for console streams: colour that respects black-and-white
// mode, dotted columns, option keys, elapsed times and boxes. Each is a
// small value that does its work when inserted into a stream.
#pragma once

#include <cstdint>
#include <ostream>

namespace zel {

// Colour or black and white, as the `colour` setting chooses; colour until
// the settings say otherwise.
void set_colour_mode(bool colour);
bool colour_mode();

// Sets the text colour, in colour mode only.
struct InColour { int colour; };
inline InColour in_colour(int colour) { return {colour}; }

// Dots up to the given column, then one blank.
struct DotLeader { int column; };
inline DotLeader dot_leader(int column) { return {column}; }

// "  K. " with the key in high intensity.
struct OptionKey { int key; };
inline OptionKey option_key(int key) { return {key}; }

// Elapsed seconds in 7 characters ("01m 05s", "27h 05m", "05d 13h"); a
// negative time shows ':' between the fields.
struct Duration { std::int32_t seconds; };
inline Duration duration(std::int32_t seconds) { return {seconds}; }

// The same in 11 characters ("01h 02m 05s").
struct DurationLong { std::int32_t seconds; };
inline DurationLong duration_long(std::int32_t seconds) { return {seconds}; }

// A line when x1 == x2 or y1 == y2, else a frame; 1-based, ends included.
struct DrawBox { int x1, x2, y1, y2; };
inline DrawBox draw_box(int x1, int x2, int y1, int y2) { return {x1, x2, y1, y2}; }

std::ostream& operator<<(std::ostream& os, InColour m);
std::ostream& operator<<(std::ostream& os, DotLeader m);
std::ostream& operator<<(std::ostream& os, OptionKey m);
std::ostream& operator<<(std::ostream& os, Duration m);
std::ostream& operator<<(std::ostream& os, DurationLong m);
std::ostream& operator<<(std::ostream& os, DrawBox m);

}  // namespace zel
