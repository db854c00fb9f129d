// What a simulated pack carries from one run to the next: its cells as they
// were made (capacity and resistance, which differ a little from cell to
// cell), the cycles it went through, and each cell's charge and memory when
// it was put away. Kept in a small text file (format in README):
//
//   # zel simulated pack
//   chemistry = nimh
//   cells = 4
//   capacity = 2000
//   cycles = 12.5
//   saved = 2026-12-25 20:40:56
//   # cell N = capacity resistance soc hysteresis memory memory_level
//   cell 1 = 0.9876 1.0241 0.85 1 0 0
//   ...
//
// The reader takes outside input: every value is range-checked, every line
// and the file are of bounded length, and a bad file is refused whole.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "sim/battery/chemistry.h"

namespace zel::sim {

struct CellState {
  double capacity_factor = 1;    // its capacity new / the rated, (0.01, 2]
  double resistance_factor = 1;  // its resistance new / the chemistry's, (0, 1e6]
  double soc = 1;                // 0..1
  double hysteresis = 0;         // -1 discharge branch .. 1 charge branch
  double memory = 0;             // voltage depression, 0..1
  double memory_level = 0;       // the state of charge below which it shows
};

struct PackState {
  Chemistry chemistry = Chemistry::nimh;
  int cells = 1;
  double rated_capacity_mah = 1000;
  double cycles = 0;  // full-cycle equivalents: the charge discharged / rated
  std::vector<CellState> cell;
  std::optional<LocalTime> saved;  // local time it was written
};

inline constexpr double MAX_STATE_CYCLES = 1e6;

// Parses a state file's text; on error nullopt and "LINE: what is wrong".
std::optional<PackState> parse_pack_state(const std::string& text, std::string* error);
// The text of a state, which parse_pack_state reads back to the same state.
std::string pack_state_text(const PackState& state);

// Reads a file: nullopt and "FILE:LINE: what" (or "FILE: why") on error;
// `missing` is set when the file does not exist (no error then).
std::optional<PackState> load_pack_state(const std::string& path, std::string* error,
                                         bool* missing = nullptr);
// Writes the file whole (a temporary file beside it, then renamed); false
// and why when it cannot.
bool save_pack_state(const std::string& path, const PackState& state, std::string* error);

// The pack put away from `saved` until `now`: each cell loses the charge
// its chemistry's self-discharge takes at `celsius` in that time. A `now`
// before `saved` (a run faster than real time) is no rest at all.
void rest_between_runs(PackState& state, const LocalTime& now, double celsius);
// Seconds from a to b (negative when b is earlier).
double seconds_between(const LocalTime& a, const LocalTime& b);

}  // namespace zel::sim
