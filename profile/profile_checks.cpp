#include "profile/profile_checks.h"

#include <cmath>

#include "platform/console.h"
#include "profile/cell_constants.h"
#include "ui/console_helpers.h"
#include "ui/constants.h"
#include "ui/field_entry.h"
#include "ui/manipulators.h"

namespace zel {

namespace {

constexpr std::uint16_t LARGEST_SHARED_CODE = 63999;

int millivolts(float volts) { return static_cast<int>(std::floor(volts * 1000.0f + 0.5f)); }

// A channel number of the unit, or the profile's "either channel" (which a
// number the unit does not have also counts as).
int ask_for_channel(ProfileHolder& holder, int channel, bool identical) {
  if (channel == ANY_CHANNEL) channel = holder.profile.chan;
  if (channel == 0 || channel == 1) return channel;
  if (identical) return 0;
  clear_screen(ClearMode::Page);
  con() << "\n\nSince the channels on your ZEL are not identical, you must\n"
           "choose a channel for this battery profile.\nEnter a channel number: "
        << std::flush;
  for (;;) {
    std::int16_t answer = 0;
    if (enter_int(answer) == 1) return NEITHER;
    if (answer == 1 || answer == 2) {
      holder.profile.chan = static_cast<std::int16_t>(answer - 1);
      return holder.profile.chan;
    }
    con() << "\nEnter a channel number: " << std::flush;
  }
}

}  // namespace

int check_profile(ProfileHolder& holder) {
  const BatteryProfile& p = holder.profile;
  int result = 0;
  bool shown = false;
  if (p.charge_type == CHARGE_PEAK && p.cell_type != NICD && p.cell_type != NIMH) {
    clear_screen(ClearMode::Page);
    con() << in_colour(5) << "I'm sorry, but you can only peak charge a NiCd or a NiMH cell.\n";
    result = 1;
    shown = true;
  } else if (p.charge_type == CHARGE_VOLTAGE && p.cell_type != LEAD_ACID) {
    clear_screen(ClearMode::Page);
    con() << in_colour(5)
          << "I'm sorry, but you can only constant voltage charge\na Lead Acid or Gel Cell.\n";
    result = 2;
    shown = true;
  }
  if (p.charge_type == CHARGE_PEAK && p.delta_peak_v == 0.0f) {
    // A refusal on the screen is read first: the warning's page waits.
    if (shown) {
      con() << in_colour(7) << '\n';
      hit_any_key(PauseMode::Arm);
    }
    clear_screen(ClearMode::Page);
    con() << in_colour(5)
          << "Careful, a delta peak voltage of 0mV is really not adequate.\nI suggest "
          << millivolts(CELL_CONSTANTS[NICD].delta_peak_vpc) << "mV for NiCds, and "
          << millivolts(CELL_CONSTANTS[NIMH].delta_peak_vpc) << "mV for NiMH cells.\n";
    shown = true;
  }
  con() << in_colour(7);
  if (shown) {
    con() << '\n';
    hit_any_key(PauseMode::Arm);
  }
  con() << std::flush;
  return result;
}

int load_channel(ProfileHolder& holder, int channel) {
  const CalData& ideal = holder.analyzer->cal.ideal;
  const CalData& measured = holder.analyzer->cal.measured;
  // The ideal record holds no load limit; the unit's own limits count.
  bool identical = ideal.load[0] == ideal.load[1] &&
                   measured.max_load_current[0] == measured.max_load_current[1];
  return ask_for_channel(holder, channel, identical);
}

int charge_channel(ProfileHolder& holder, int channel) {
  const CalData& ideal = holder.analyzer->cal.ideal;
  return ask_for_channel(holder, channel, ideal.isource[0] == ideal.isource[1]);
}

std::uint16_t max_charge_current(const ProfileHolder& holder, int ch) {
  double m = std::floor(static_cast<double>(holder.analyzer->cal.ideal.isource[ch]) *
                        holder.profile.n_combined);
  std::uint16_t limit = LARGEST_SHARED_CODE;
  if (!(m > 0.0)) limit = 0;
  else if (m < LARGEST_SHARED_CODE) limit = static_cast<std::uint16_t>(m);
  if (holder.current_limit != 0 && holder.current_limit < limit) limit = holder.current_limit;
  return limit;
}

bool fit_delta_peak(ProfileHolder& holder) {
  BatteryProfile& p = holder.profile;
  if (!(p.delta_peak_v > max_delta_peak_v(p.cell_type))) return false;
  int before = millivolts(p.delta_peak_v);
  p.delta_peak_v = default_delta_peak_v(p.cell_type);
  holder.changed = 1;
  std::size_t type = known_cell(p.cell_type) ? static_cast<std::size_t>(p.cell_type) : CELL_NOT_SET;
  con() << "\nA delta peak voltage of " << before << "mV is too high for this cell type ("
        << CELL_TYPE_SHORT[type] << ").\nIt has been set to " << millivolts(p.delta_peak_v)
        << "mV.\n"
        << std::flush;
  hit_any_key(PauseMode::Arm);
  return true;
}

}  // namespace zel
