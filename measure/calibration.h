// The unit's calibration: the design and the measured values read from
// ZEL.CAL, the plausibility check run on them at start-up, and the
// conversion of current codes into milliamperes.
//
// ZEL.CAL is looked for in the current directory and then in the program's
// directory, each with the case-insensitive fallback. Only when neither has
// it can the caller supply the text of the unit's own factory file (the
// simulated unit carries one); a real unit never does.
//
// The file is read as the DOS program read it, lines of at most 80
// characters, "keyword: values" with scanf-like fields, with these choices
// where that reading would break or is not defined:
//  - A longer line comes in pieces: its first 80 characters are taken as a
//    line and the rest of it is skipped, so the tail of a long comment can
//    never pass for a keyword line.
//  - A line is text up to a NUL byte, as the C string it was read into.
//  - Numbers are read in the C locale and must fit their field: a value too
//    large for a 16-bit field, a negative value for an unsigned one, or a
//    float beyond float range (or inf/nan) does not convert, the field keeps
//    its value and the rest of the line is not read.
//  - Every channel and table index is tested against its table; a line
//    whose index is outside it is ignored (this includes "chargerV:",
//    "temp:", "IShunt:", "IShuntS:", "LEDR:" and the second index of "cal:"
//    and "attn:").
//  - "model:" keeps at most 9 characters; a longer name is cut and so never
//    names a known model. "comment:" keeps at most 81 characters, and the
//    line end is already gone, so its last character is kept.
//  - "highIchg:" converts A to mA only for the values the line gave.
//  - A file without a "version:" line is not a wrong version: it loads, and
//    the whole-record check rejects it.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

#include "measure/cal_data.h"

namespace zel {

// Supplies the unit's own calibration file text; empty for none.
using CalFileSource = std::function<std::string()>;

class Calibration {
 public:
  float tolerance = 0.1f;
  CalData ideal = CalData::ideal_defaults();
  CalData measured = CalData::measured_defaults();

  // 0: read and the version is right; 1: no file (message printed);
  // 2: wrong version (message printed). Load into a fresh Calibration.
  int load_calibration(const CalFileSource& unit_file = {});
  // The reading of an open file, and the version check: 0 or 2.
  int read_calibration(std::istream& in);

  // 0: plausible; 1: not plausible.
  int check_calibration() const;
  // The same for one field; 2 when that field has no rule.
  int check_calibration(CalField field) const;

  const CalData& measured_data() const { return measured; }
  const CalData& ideal_data() const { return ideal; }

  // A current code as milliamperes: 64000 (and the old 65535) is the
  // channel's full charge source times factor; 65000 + i is high-current
  // setting i, which runs on the other channel's circuit; anything else is
  // already mA. Results outside 0..65535 are held at the nearer end.
  std::uint16_t current_ma(int channel, unsigned code, float factor) const;

 private:
  void read_line_fields(const std::string& line);
};

}  // namespace zel
