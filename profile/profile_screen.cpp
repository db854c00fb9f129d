/*
 * Draws the profile editor's page, from the function key box down to the prompt. The page goes out
 * top to bottom, in an order that matters: the box is placed by coordinates and puts the cursor
 * back at the top left, where the title and the lettered rows then begin. The charge type decides
 * which charge rows appear, and `show_all` brings in the others. Current codes are turned into mA
 * through the holder's analyzer, so the holder must have an open one. Nothing in the holder is
 * changed.
 */
#include "profile/profile_screen.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

#include "measure/cal_data.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "profile/cell_constants.h"
#include "ui/console_helpers.h"
#include "ui/constants.h"
#include "ui/manipulators.h"

namespace zel {

namespace {

constexpr int VALUE_COLUMN = 33;
constexpr char OHM_SIGN = static_cast<char>(234);
// Entry 0 is the name for a range outside 1 to 3.
constexpr NameTable<4, 10> IAMP_RANGE_NAME{"bad", "low", "high", "auto"};

// The classic locale keeps the decimal point a dot whatever the global locale is. A fresh stream
// also leaves the console's own number format untouched.
std::ostringstream text_stream() {
  std::ostringstream s;
  s.imbue(std::locale::classic());
  return s;
}

// Three significant digits, not three decimals: 1.414 gives "1.41" and 0.9 gives "0.9".
std::string volts(float v) {
  auto s = text_stream();
  s << std::setprecision(3) << v;
  return s.str();
}

std::string general(float v) {
  auto s = text_stream();
  s << v;
  return s.str();
}

const char* yes_no(bool b) { return b ? "yes" : "no"; }

// A value other than 0 or 1, such as ANY_CHANNEL, takes the table's entry at NUM_CHAN instead of
// indexing outside it.
std::string_view channel_name(int chan) {
  return CHANNEL_NAME[chan == 0 || chan == 1 ? static_cast<std::size_t>(chan) : NUM_CHAN];
}

// An unknown type takes the CELL_NOT_SET entry, so a profile with an odd value can still be drawn.
std::string_view cell_name(int cell_type) {
  return CELL_TYPE_SHORT[known_cell(cell_type) ? static_cast<std::size_t>(cell_type) : CELL_NOT_SET];
}

// The dot leader runs to a fixed column, so values line up however long the label is.
void row(char letter, const char* label) {
  con() << option_key(letter) << label << dot_leader(VALUE_COLUMN);
}

// Splits the minutes: 90 gives 1 and 30. The callers pass the words, with their spaces and any
// line end.
void hours_minutes(std::uint16_t minutes, const char* hours_word, const char* minutes_word) {
  con() << minutes / 60 << hours_word << minutes % 60 << minutes_word;
}

// Must be drawn after the screen is cleared and before the title, because its last step moves the
// cursor to the top left.
void function_key_box(bool show_all) {
  con() << in_colour(13);
  con() << set_xy(47, 5) << "  Function Key Menu";
  con() << set_xy(47, 6) << "F1 - Help   F10 - Show all (" << OFF_ON[show_all ? 1 : 0] << ")";
  con() << set_xy(47, 7) << "F2 - Profile Autocompletion";
  con() << set_xy(47, 8) << "F3 - Read a profile from disk";
  con() << set_xy(47, 9) << "F4 - Save profile to disk";
  con() << set_xy(47, 10) << "F5 - Start a new profile";
  con() << in_colour(7) << set_xy(1, 1);
}

void heading(const char* text) { con() << in_colour(9) << text << in_colour(7); }

void description_rows(const BatteryProfile& p, bool normal) {
  heading("Battery Description:\n");
  if (normal) con() << option_key('A') << "Description: " << p.desc << '\n';
  row('B', "Specific channel: ");
  if (p.chan == ANY_CHANNEL)
    con() << "Not set.";
  else
    con() << channel_name(p.chan) << '.';
  if (p.n_combined == 1)
    con() << " Not combined.";
  else if (p.n_combined == 2)
    con() << " Combined: " << 2 << '.';
  else
    con() << "ERROR";
  con() << '\n';
  row('C', "Battery rated capacity: ");
  // From 10000mAh on the capacity is shown in whole Ah, so 12000 appears as "12Ah".
  if (p.rated_cap < 10000)
    con() << p.rated_cap << "mAh.\n";
  else
    con() << p.rated_cap / 1000 << "Ah.\n";
  row('D', "Battery cell type: ");
  con() << cell_name(p.cell_type) << ".\n";
  row('E', "Number of cells: ");
  if (p.n_cells != 0)
    con() << p.n_cells << ".\n";
  else
    con() << "Not set.\n";
}

void discharge_rows(const BatteryProfile& p, bool normal) {
  // The battery test's set-up has no discharge rows; two line ends separate the description from
  // the charge rows instead.
  if (!normal) {
    con() << "\n\n";
    return;
  }
  heading("Battery Discharge Options:\n");
  row('F', "Cutoff volts per cell: ");
  con() << volts(p.cell_co_vpc) << "V.\n";
  row('G', "Full charge volts/cell: ");
  if (p.cell_fc_vpc <= 0.0f)
    con() << "Not set.\n";
  else
    con() << volts(p.cell_fc_vpc) << "V.\n";
  row('H', "Discharge load: ");
  // The external switch comes first, then a constant current, then a resistance; a later kind is
  // shown only when the earlier ones are zero.
  if (p.ext_switch != 0) {
    con() << "Ext. switch, unit:";
    if (p.ext_switch == ANY_CHANNEL)
      con() << "=chan";
    else
      con() << p.ext_switch;
    if (p.ext_iamp[0] != 0) {
      // Anything but 1 to 3 becomes 0, which names the range "bad" and keeps the index inside the
      // table.
      int range = p.ext_iamp[1] >= 1 && p.ext_iamp[1] <= 3 ? p.ext_iamp[1] : 0;
      con() << " (" << IAMP_RANGE_NAME[static_cast<std::size_t>(range)] << " range)";
    }
  } else if (p.iload != 0) {
    con() << p.iload << "mA.";
    if (p.rated_cap != 0) {
      // Capacity over load, in minutes: 1200mAh at 500mA gives 144, shown as "2h 24min". The long
      // long cast keeps the multiplication by 60 from overflowing, and this branch has already
      // ruled out a zero load.
      long long minutes = static_cast<long long>(p.rated_cap) * 60 / p.iload;
      con() << " (estimated discharge in " << minutes / 60 << "h " << minutes % 60 << "min.)";
    }
  } else if (p.rload == 0.0f) {
    con() << "None";
  } else {
    con() << general(p.rload) << OHM_SIGN;
  }
  con() << ".\n";
  row('I', "Discharge Sample Period: ");
  if (p.period_dis != 0)
    con() << p.period_dis << "s.\n";
  else
    con() << "No samples to be taken.\n";
  row('J', "Recovery time: ");
  if (p.recover_sec != 0)
    con() << p.recover_sec / 60 << " minutes " << p.recover_sec % 60 << " seconds.\n";
  else
    con() << "No recovery time.\n";
}

void charge_rows(const ProfileHolder& holder, const EditorView& view) {
  const BatteryProfile& p = holder.profile;
  const bool all = holder.show_all != 0;
  const bool normal = !view.test_mode;
  const int type = p.charge_type;
  const bool charging = type != CHARGE_NONE;
  const bool timed = type == CHARGE_TIMED, voltage = type == CHARGE_VOLTAGE,
             peak = type == CHARGE_PEAK;
  const long long cap = p.rated_cap;
  // Converts a stored current code for the channel in view, passing on the number of combined
  // channels; the code itself need not be a number of mA.
  auto ma = [&](std::uint16_t code) {
    return holder.analyzer->cal.current_ma(view.charge_ch, code, static_cast<float>(p.n_combined));
  };

  heading("Battery Charge Options:\n");
  row('K', "Charge Type: ");
  con() << CHARGE_TYPE_LONG[static_cast<std::size_t>(type)] << ".\n";
  if (peak || all) {
    row('L', "Delta peak voltage: ");
    // Adding a half before taking the floor rounds to the nearest millivolt: 0.0046V becomes 5mV,
    // where plain truncation would show 4.
    con() << static_cast<long long>(std::floor(p.delta_peak_v * 1000.0f + 0.5f)) << "mV, "
          << "min charge is " << p.delta_peak_min_sec << " secs, inflection: "
          << yes_no(p.inflection & 1) << ".\n";
  }
  if (charging || all) {
    row('M', "Quick charge current: ");
    std::uint16_t quick = ma(p.isource_quick);
    con() << current_text(quick);
    // Full current is recognised by its code; the converted mA value would not tell it from an
    // ordinary current of the same size.
    if (normalise_current_code(p.isource_quick) == FULL_CHARGE) con() << " (Not PWM)";
    // Charge put in as a share of the capacity: 90 minutes at 400mA into 600mAh is 100%.
    // Multiplying before dividing keeps the integer arithmetic close, and the tests for zero guard
    // the division.
    if (timed && cap != 0 && quick != 0)
      con() << " (percent capacity = " << p.charge_quick_min * static_cast<long long>(quick) * 100 / cap / 60
            << "%)";
    if (voltage && quick != 0) {
      // Time to put in the capacity, lengthened by 100/90: 600mAh at 300mA is 120 minutes, shown
      // as 133, or "2h 13min".
      long long minutes = cap * 60 / quick * 100 / 90;
      con() << " (estimated charge: " << minutes / 60 << "h " << minutes % 60 << "min)";
    }
    con() << ".\n";
  }
  if (timed || voltage || peak || all) {
    row('N', timed ? "Quick charge time: " : "Maximum quick charge time: ");
    if (p.charge_quick_min != 0)
      hours_minutes(p.charge_quick_min, " hours ", " minutes");
    else
      con() << "No quick charge";
    con() << ".\n";
  }
  if (voltage || all) {
    row('O', "Float charge voltage/cell: ");
    con() << volts(p.float_charge) << "V.\n";
  }
  if (charging || all) {
    // With voltage charging the same field is labelled as the current at which the standard charge
    // is left, so it gets no percentage.
    row('P', voltage ? "Std charge exit current: " : "Standard charge current: ");
    std::uint16_t standard = ma(p.isource_stand);
    con() << current_text(standard);
    if ((timed || peak) && cap != 0 && standard != 0)
      con() << " (percent capacity = "
            << p.charge_stand_min * static_cast<long long>(standard) * 100 / cap / 60 << "%)";
    con() << ".\n";
    row('Q', "Standard charge time: ");
    if (p.charge_stand_min != 0)
      hours_minutes(p.charge_stand_min, " hours ", " minutes.\n");
    else
      con() << "No standard charge.\n";
  }
  if (voltage || all) {
    row('R', "Float trickle voltage/cell: ");
    con() << volts(p.float_trick) << "V.\n";
  }
  if (charging || all) {
    row('S', voltage ? "Trickle maximum current: " : "Trickle charge current: ");
    con() << current_text(ma(p.isource_trick)) << '\n';
  }
  // The sample period is hidden in the test's set-up, unless `show_all` asks for the complete
  // list.
  if ((normal && charging) || all) {
    row('T', "Charge Sample Period: ");
    if (p.period_charge != 0)
      con() << p.period_charge << "s.\n";
    else
      con() << "No samples to be taken.\n";
  }
  if (normal || all) {
    con() << option_key('U') << in_colour(9) << "Additional settings: " << in_colour(7)
          << dot_leader(VALUE_COLUMN) << "Store ext. temp.: " << yes_no(p.write_extemp != 0)
          << ", battery current: " << yes_no(p.write_current != 0) << ".\n";
  }
}

}  // namespace

// 999 stays "999mA" and 1250 becomes "1.25A". Six significant digits hold even the largest 16-bit
// value, 65.535A, without rounding.
std::string current_text(std::uint16_t ma) {
  if (ma < 1000) return std::to_string(ma) + "mA";
  return general(static_cast<float>(ma) / 1000.0f) + "A";
}

void draw_profile_screen(const ProfileHolder& holder, const EditorView& view) {
  const BatteryProfile& p = holder.profile;
  clear_screen(ClearMode::Start);
  function_key_box(holder.show_all != 0);
  if (view.title) {
    con() << in_colour(14) << view.title;
  } else {
    con() << in_colour(14) << "     BATTERY PROFILE     " << in_colour(11);
    if (p.file_name.empty())
      con() << "<no filename specified>";
    else
      con() << '[' << utf8_to_cp437(p.file_name) << ']';
  }
  con() << '\n';
  description_rows(p, !view.test_mode);
  discharge_rows(p, !view.test_mode);
  charge_rows(holder, view);
  con() << in_colour(2);
  // The battery test's set-up goes before the current limit, so its prompt is used even when a
  // limit is set.
  if (view.test_mode)
    con() << "Select a parameter to change, Esc or Enter when finished: ";
  else if (holder.current_limit != 0)
    con() << "Select a parameter to change, Esc returns to battery test: ";
  else
    con() << "Select a parameter to change, Esc quits (without saving): ";
  // The prompt has no line end, so it is flushed here to be visible before a key is awaited.
  con() << in_colour(7) << std::flush;
}

}  // namespace zel
