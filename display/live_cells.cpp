#include "display/live_cells.h"

#include <cmath>

#include "battery_run/battery_run.h"
#include "display/value_formats.h"
#include "ui/constants.h"
#include "ui/numeric.h"

namespace zel {

namespace {

constexpr char OHM = static_cast<char>(234);

std::string right(const std::string& text, int width = CELL_WIDTH) {
  if (static_cast<int>(text.size()) >= width) return text;
  return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

// A cell text that is too long for its column.
std::string fit(const std::string& text) {
  if (static_cast<int>(text.size()) <= CELL_WIDTH) return pad_right(text, CELL_WIDTH);
  return right("***");
}

}  // namespace

std::string channel_cell(int unit_channel, int combined) {
  if (combined != NEITHER) {
    // Appended in place: GCC 12 misreads the temporaries of a + chain.
    std::string pair(1, ' ');
    pair += channel_name(unit_channel);
    pair += '&';
    pair += channel_name(combined);
    return fit(pair);
  }
  return fit(right(channel_name(unit_channel)));
}

std::string voltage_cell(float volts, bool high_range) {
  return fixed_field(volts, 3, CELL_WIDTH - 1) + (high_range ? "V" : "v");
}

std::string volts_per_cell_cell(float volts, unsigned cells) {
  return fixed_field(cells ? volts / static_cast<float>(cells) : 0.0, 3, CELL_WIDTH);
}

std::string capacity_cell(double mah) { return fixed_field(std::trunc(mah + 0.5), 0, CELL_WIDTH); }

std::string current_cell(float ma, bool high_current) {
  if (high_current) return right("hi chg");
  return fixed_field(round_to_long(ma), 0, CELL_WIDTH);
}

std::string power_cell(float watts) { return fixed_field(watts, 2, CELL_WIDTH); }

std::string cells_cell(unsigned cells) { return fixed_field(cells, 0, CELL_WIDTH); }

std::string cutoff_cell(float volts_per_cell) { return fixed_field(volts_per_cell, 2, CELL_WIDTH); }

std::string float_volts_cell(float volts) { return fixed_field(volts, 2, CELL_WIDTH); }

std::string charge_type_cell(int charge_type) {
  return fit(right(std::string(CHARGE_TYPE_SHORT[static_cast<std::size_t>(charge_type < 0 ? 99 : charge_type)])));
}

std::string cycle_cell(unsigned number, unsigned cycles) {
  if (cycles == 0) return fit(" none ");
  std::string text = std::to_string(number) + "/" + std::to_string(cycles);
  if (text.size() < CELL_WIDTH) return fit(" " + text);
  if (text.size() == CELL_WIDTH) return text;
  // Thousands of cycles: the cycle in progress is what matters.
  return fit(right(std::to_string(number)));
}

std::string load_charge_cell(const LoadChargeCell& c) {
  if (c.state == STATE_DISCHARGE) {
    if (c.constant_current) return fixed_field(c.load_ma, 0, 5) + "mA";
    if (c.rload != 0) return fixed_field(c.rload, 0, 6) + OHM;
    return right("none");
  }
  if (c.state == STATE_QUICK || c.state == STATE_STANDARD || c.state == STATE_TRICKLE)
    return fixed_field(std::trunc(static_cast<double>(c.charge_ma) + 0.5), 0, 5) + "mA";
  return right("none");
}

std::string shorten_name(const std::string& name, std::size_t room) {
  std::string shown = name;
  for (char& ch : shown)
    if (static_cast<unsigned char>(ch) < 32) ch = '?';  // a line end would scroll the title
  if (shown.size() <= room) return shown;
  std::string tail = shown.substr(shown.size() - room);
  if (room < 4) return tail;
  std::size_t sep = tail.find('/', 4);
  std::size_t start = sep == std::string::npos ? 0 : sep - 4;
  std::string cut = tail.substr(start);
  return "/..." + cut.substr(4);
}

}  // namespace zel
