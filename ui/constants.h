// The channel numbering, the limits of a test's arrays, and the name tables
// through which charge types, cell types, additional channel kinds and
// channels are shown and written. Code indexes the tables with the value
// itself, so the order of the rows is fixed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The channel numbering and the charge codes live with the unit.
#include "link/channels.h"
#include "measure/charge_codes.h"

namespace zel {

constexpr int NUM_ADDITIONAL = 5;

// Per cell below the cutoff voltage the low-voltage warning is given.
constexpr float LOW_VOLT_MARGIN = 0.2f;
// The temperature sensor: volts per degree Celsius around its reference.
constexpr float TEMP_SLOPE = 0.002265f;
constexpr float TEMP_REF = 20.0f;
// Amperes to milliamperes, volts to millivolts.
constexpr float MILLI = 1000.0f;

// A table of names whose rows keep the width of the files' and screens'
// fixed columns: every name is shorter than Width (room for the NUL the
// files were laid out with). Indexing outside the table gives "".
template <std::size_t Rows, std::size_t Width>
class NameTable {
 public:
  static constexpr std::size_t width = Width;

  template <class... Names>
  consteval NameTable(Names... names) : rows_{std::string_view(names)...} {
    static_assert(sizeof...(Names) == Rows, "a name for every row");
    for (std::string_view r : rows_)
      if (r.size() >= Width) throw "a name is too long for its table";
  }

  constexpr std::string_view operator[](std::size_t i) const {
    return i < Rows ? rows_[i] : std::string_view();
  }
  static constexpr std::size_t size() { return Rows; }

 private:
  std::array<std::string_view, Rows> rows_;
};

inline constexpr NameTable<3, 20> CHANNEL_NAME{"1", "2", "BAD CHANNEL"};

// The voltmeter's resistance-measurement inputs.
inline constexpr NameTable<4, 10> RES_INPUT_NAME{"Rin1", "Rgnd1", "Rin2", "Rgnd2"};

inline constexpr NameTable<2, 50> OFF_ON{"off", "on"};

// Indexed by a profile's charge_type.
inline constexpr NameTable<4, 81> CHARGE_TYPE_LONG{
    "Constant current timed (NiCd, NiMH)", "Constant voltage (for Lead Acid)",
    "Peak charge (NiCd [NiMh])", "No Charging"};
// Padded to seven characters so that they line up in screen columns.
inline constexpr NameTable<4, 15> CHARGE_TYPE_SHORT{"CC time", "Const V", " Peak  ", " None  "};
inline constexpr NameTable<4, 10> CHARGE_TYPE_CODE{"CC", "CV", "PK", "None"};

// Indexed by a profile's cell_type.
inline constexpr NameTable<4, 30> CELL_TYPE_SHORT{"NiCd", "NiMH", "Lead Acid", "Not Set"};
inline constexpr NameTable<4, 30> CELL_TYPE_LONG{"NiCd", "NiMH", "Lead Acid or Gel Cell", "Not Set"};

// Indexed by an additional channel's kind.
inline constexpr NameTable<4, 15> ADDITIONAL_KIND_NAME{"not_used", "temperature", "current",
                                                       "slope-mV/min"};

// Why a quick charge ended; written with "_exit" after it.
inline constexpr NameTable<8, 3> QC_EXIT_CODE{" ", "f", "ov", "to", "fv", "in", "pk", "tp"};

}  // namespace zel
