// The texts of the live screen's cells, each exactly 7 columns, and the
// title's results-file name cut to its room. The screen writes them; the
// values come from the test.
#pragma once

#include <cstdint>
#include <string>

namespace zel {

constexpr int CELL_WIDTH = 7;

// " 1&2" for a combined pair, else the name right-aligned.
std::string channel_cell(int unit_channel, int combined);
// The voltage with "V" in the high range, "v" in the low one.
std::string voltage_cell(float volts, bool high_range);
inline const std::string ERROR_CELL = " ERROR ";
std::string volts_per_cell_cell(float volts, unsigned cells);
std::string capacity_cell(double mah);
// "hi chg" while a high-current charge runs, else the current in whole mA.
std::string current_cell(float ma, bool high_current);
std::string power_cell(float watts);
std::string cells_cell(unsigned cells);
std::string cutoff_cell(float volts_per_cell);
std::string float_volts_cell(float volts);
std::string charge_type_cell(int charge_type);
// " n/c", or " none " without cycles.
std::string cycle_cell(unsigned number, unsigned cycles);

// The Load/Charge cell: in discharge the load (a constant current, else the
// resistive load, else none), in the charge phases the charge current.
struct LoadChargeCell {
  int state = 5;
  bool constant_current = false;
  float load_ma = 0;
  float rload = 0;     // ohms; 0 none
  float charge_ma = 0;
};
std::string load_charge_cell(const LoadChargeCell& c);

// The results-file name in `room` columns: its tail, from a folder
// separator where there is one, behind "/...".
std::string shorten_name(const std::string& name, std::size_t room);

}  // namespace zel
