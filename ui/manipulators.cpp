/*
 * Does the work of the console stream manipulators: each operator<< turns its small value into
 * text, colour changes or cursor moves. Both duration forms share split_elapsed and choose their
 * units by size, while the colour mode is one flag that InColour reads at each insertion.
 */
#include "ui/manipulators.h"

#include <iomanip>

#include "platform/console.h"
#include "ui/numeric.h"

namespace zel {

namespace {

constexpr char BOX_HORIZONTAL = static_cast<char>(196);
constexpr char BOX_VERTICAL = static_cast<char>(179);
constexpr char BOX_TOP_LEFT = static_cast<char>(218);
constexpr char BOX_TOP_RIGHT = static_cast<char>(191);
constexpr char BOX_BOTTOM_LEFT = static_cast<char>(192);
constexpr char BOX_BOTTOM_RIGHT = static_cast<char>(217);

struct Elapsed {
  char separator;
  std::uint32_t days, hours, minutes, seconds;
};

Elapsed split_elapsed(std::int32_t value) {
  Elapsed e{};
  e.separator = value < 0 ? ':' : ' ';
  // Widened to 64 bits before the sign is changed, as the magnitude of the lowest int32_t does not
  // fit in 32 signed bits.
  std::int64_t magnitude = value < 0 ? -static_cast<std::int64_t>(value) : value;
  std::uint32_t hours = 0;
  std::uint16_t minutes = 0, seconds = 0;
  split_seconds(static_cast<std::uint32_t>(magnitude), hours, minutes, seconds);
  e.days = hours / 24;
  e.hours = hours % 24;
  e.minutes = minutes;
  e.seconds = seconds;
  return e;
}

// setw holds for one insertion only, so it is set for each number; the fill comes from the caller.
std::ostream& two(std::ostream& os, std::uint32_t v) { return os << std::setw(2) << v; }


bool& colour_flag() {
  static bool colour = true;
  return colour;
}

}  // namespace

void set_colour_mode(bool colour) { colour_flag() = colour; }
bool colour_mode() { return colour_flag(); }

std::ostream& operator<<(std::ostream& os, InColour m) {
  if (!colour_mode()) return os;
  return os << set_colour(m.colour);
}

std::ostream& operator<<(std::ostream& os, DotLeader m) {
  // A stream that is no console has no column to read and gets just the blank.
  if (ConsoleBuf* c = console_of(os)) {
    os.flush();
    // Stop when the dots wrap: a column beyond the window is never reached.
    while (c->where_x() < m.column) {
      int before = c->where_x();
      os << '.';
      if (c->where_x() <= before) break;
    }
  }
  return os << ' ';
}

std::ostream& operator<<(std::ostream& os, OptionKey m) {
  return os << "  " << high_video << static_cast<char>(m.key) << norm_video << ". ";
}

std::ostream& operator<<(std::ostream& os, Duration m) {
  Elapsed e = split_elapsed(m.seconds);
  os << std::setfill('0');
  if (e.days == 0 && e.hours == 0) {
    two(os, e.minutes) << 'm' << e.separator;
    two(os, e.seconds) << 's';
  } else if (e.days < 3) {
    // Below three days the hours run on past 24: 97500 seconds is 1 day, 3 hours and 5 minutes,
    // shown as 27h 05m.
    two(os, e.days * 24 + e.hours) << 'h' << e.separator;
    two(os, e.minutes) << 'm';
  } else if (e.days < 99) {
    two(os, e.days) << 'd' << e.separator;
    two(os, e.hours) << 'h';
  } else {
    os << std::setfill(' ') << std::setw(7) << e.days;
  }
  // Leaves the fill at a blank, whatever it was before the insertion.
  return os << std::setfill(' ');
}

std::ostream& operator<<(std::ostream& os, DurationLong m) {
  Elapsed e = split_elapsed(m.seconds);
  os << std::setfill('0');
  if (e.days == 0 && e.hours == 0) {
    os << "    ";
    two(os, e.minutes) << 'm' << e.separator;
    two(os, e.seconds) << 's';
  } else if (e.days < 3) {
    two(os, e.days * 24 + e.hours) << "h ";
    // Only the last gap carries the sign: -3725 seconds gives 01h 02m:05s.
    two(os, e.minutes) << 'm' << e.separator;
    two(os, e.seconds) << 's';
  } else if (e.days < 99) {
    two(os, e.days) << "d ";
    two(os, e.hours) << 'h' << e.separator;
    two(os, e.minutes) << 'm';
  } else {
    os << std::setfill(' ') << std::setw(11) << e.days;
  }
  return os << std::setfill(' ');
}

std::ostream& operator<<(std::ostream& os, DrawBox m) {
  auto put = [&os](int x, int y, char ch) { os << set_xy(x, y) << ch; };
  // Equal rows are tested first, so a single cell is drawn as a horizontal line.
  if (m.y1 == m.y2) {
    for (int x = m.x1; x <= m.x2; ++x) put(x, m.y1, BOX_HORIZONTAL);
  } else if (m.x1 == m.x2) {
    for (int y = m.y1; y <= m.y2; ++y) put(m.x1, y, BOX_VERTICAL);
  } else {
    for (int x = m.x1 + 1; x < m.x2; ++x) {
      put(x, m.y1, BOX_HORIZONTAL);
      put(x, m.y2, BOX_HORIZONTAL);
    }
    for (int y = m.y1 + 1; y < m.y2; ++y) {
      put(m.x1, y, BOX_VERTICAL);
      put(m.x2, y, BOX_VERTICAL);
    }
    put(m.x1, m.y1, BOX_TOP_LEFT);
    put(m.x2, m.y1, BOX_TOP_RIGHT);
    put(m.x1, m.y2, BOX_BOTTOM_LEFT);
    put(m.x2, m.y2, BOX_BOTTOM_RIGHT);
  }
  return os;
}

}  // namespace zel
