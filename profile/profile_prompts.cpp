/*
 * Asks for the profile parameters picked from menus and writes the answer through the caller's
 * reference. An unusable menu key brings the menu up again, and the field is written only once the
 * answer is settled, so abandoning a question leaves it as it was. The two current questions first
 * resolve the channel, then take their limits from the holder's analyzer, which must therefore be
 * open. A digit typed at their menus is pushed back, so that the number entry reads it again as
 * its first digit. Some answers also change holder.profile: its channel for high-current charging,
 * its external switch fields for the load.
 */
#include "profile/profile_prompts.h"

#include <algorithm>
#include <cctype>
#include <iomanip>
#include <utility>

#include "platform/console.h"
#include "profile/profile_checks.h"
#include "profile/profile_texts.h"
#include "ui/console_helpers.h"
#include "ui/constants.h"
#include "ui/field_entry.h"
#include "ui/manipulators.h"

namespace zel {

namespace {

constexpr int ESC = 27;
constexpr int ENTER = 13;
constexpr char OHM_SIGN = static_cast<char>(234);
constexpr int HIGH_SETTINGS = 15;  // high-current settings 1..15 can be chosen

// The cast keeps the argument in the range std::toupper accepts; a negative char value would be
// undefined behaviour.
int upper(int c) { return std::toupper(static_cast<unsigned char>(c)); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

void note(bool show) {
  if (show) con() << in_colour(10) << AUTOCOMPLETE_NOTE << in_colour(7);
}

// Clears first, so the message stands above the menu its callers draw next without clearing again.
void invalid_response() {
  clear_screen(ClearMode::Page);
  con() << "Invalid response, try again!\n";
}

// The charge current menu's preset rows, A to G.
struct PresetCurrent {
  // In mA; ask_charge_current still lowers it to the channel's maximum when it is higher.
  std::uint16_t ma;
  const char* text;
};
// Indexed by the key's distance from 'A', so the order here is the order of the letters. Seven
// rows fill A to G; another row would run into H, which has a fixed meaning below.
constexpr PresetCurrent PRESET_CURRENTS[] = {
    {0, "0mA no charging.\n"},
    {10, "10mA (trickle charge for 500mAh packs).\n"},
    {12, "12mA (trickle charge for 600mAh packs).\n"},
    {24, "24mA (trickle charge for 1200mAh packs).\n"},
    {50, "50mA (standard 14 hour charge for 500mAh packs).\n"},
    {60, "60mA (standard 14 hour charge for 600mAh packs).\n"},
    {120, "120mA (standard 14 hour charge for 1200mAh packs).\n"},
};

// J: one of the high-current settings of the other channel's circuit.
int ask_high_current(ProfileHolder& holder, int ch, std::uint16_t& target) {
  BatteryProfile& p = holder.profile;
  // Both circuits are needed, one for the battery and one for the current, so neither can be
  // combined with the other.
  if (p.n_combined != 1) {
    con() << "\nSorry, you can't do a high current charge with combined channels.\n" << std::flush;
    hit_any_key(PauseMode::Arm);
    return -1;
  }
  // The circuit that carries the current is found from the battery's channel, so "any channel"
  // will not do here.
  if (p.chan != 0 && p.chan != 1) {
    con() << "\nSince you are high current charging, you must\n"
             "choose a channel for this battery profile.\nEnter a channel number: "
          << std::flush;
    std::int16_t answer = 0;
    for (;;) {
      answer = 0;
      if (enter_int(answer) == 1) return -1;
      if (answer == 1 || answer == 2) break;
      con() << "\nInvalid channel, Enter a channel number: " << std::flush;
    }
    // Typed as 1 or 2, stored as 0 or 1. The channel stays in the profile even if the current
    // choice is abandoned afterwards.
    p.chan = static_cast<std::int16_t>(answer - 1);
  }
  // The battery sits on the profile's channel; the other one's load
  // circuit carries the current.
  ch = p.chan;
  const int o = ch == 0 ? 1 : 0;
  const CalData& ideal = holder.analyzer->cal.ideal;
  const CalData& measured = holder.analyzer->cal.measured;
  // -1 marks a missing calibration value. In entry 0 it rules out the whole list for that circuit;
  // in entries 1 to 15 it hides the single setting.
  if (ideal.high_ichg[o][0] == -1.0f) {
    con() << "\nSorry, you have no calibration data for high current charging.\n" << std::flush;
    hit_any_key(PauseMode::Arm);
    return -1;
  }
  clear_screen(ClearMode::Page);
  con() << "With the battery connected to channel " << CHANNEL_NAME[ch]
        << ",\n you can now select the programmed charge rate from  channel " << CHANNEL_NAME[o]
        << ".\n"
        << "Note, the mirror factor is the gain of YOUR high current charge source.\n"
        << "It is equal to the charge current divided by load current.\n\n";
  for (int n = 1; n <= HIGH_SETTINGS; ++n) {
    if (ideal.high_ichg[o][n] == -1.0f) continue;
    // The table holds mA, shown as amperes with two decimals: 5250 appears as 5.25. The stream is
    // then put back to its default format, or the mirror factor and later output would keep the
    // fixed two decimals. A 5000mA charge current from a 500mA load gives a mirror factor of 10.
    con() << std::setw(2) << n << ".  " << std::fixed << std::setprecision(2) << std::setw(5)
          << measured.high_ichg[o][n] / 1000.0f << std::defaultfloat << std::setprecision(6)
          << " Amperes.  (mirror factor: " << measured.high_ichg[o][n] / measured.load[o][n]
          << ")\n";
  }
  con() << "\nChoose current number (not actual current) from above list: " << std::flush;
  std::uint16_t n = 0;
  if (enter_unsigned(n) == 1) return -1;
  // Repeats the tests of the list above, so a number that was not shown cannot be chosen. The
  // range test comes first because it guards the array index.
  if (n >= 1 && n <= HIGH_SETTINGS && ideal.high_ichg[o][n] != -1.0f) {
    // Stores a code, not a current: setting 3 becomes HIGH_CHG_CURRENT + 3. The caller returns it
    // directly, without comparing it with the maximum in mA.
    target = static_cast<std::uint16_t>(HIGH_CHG_CURRENT + n);
    return 0;
  }
  con() << "\nInvalid choice.\n" << std::flush;
  hit_any_key(PauseMode::Arm);
  return -1;
}

}  // namespace

int ask_cell_type(ProfileHolder& holder, std::int16_t& cell_type) {
  (void)holder;
  for (;;) {
    con() << "\nBattery Profile Cell Type:\n\n"
             "The software needs to know the cell type so that it can\n"
             "automatically generate the default profile parameters\n";
    for (int t = NICD; t <= LEAD_ACID; ++t)
      con() << option_key('A' + t) << CELL_TYPE_LONG[static_cast<std::size_t>(t)] << '\n';
    con() << " Select cell type: " << std::flush;
    int c = upper(read_menu_key());
    if (c == ESC) return -1;
    // The letter is the type's value counted from A, so B stores 1. The limit C must move along
    // with the list if a cell type is added.
    if (c < 'A' || c > 'C') {
      invalid_response();
      continue;
    }
    auto chosen = static_cast<std::int16_t>(c - 'A');
    // The field is left alone and 1 returned, so the caller can tell a repeated choice from a
    // change.
    if (chosen == cell_type) return 1;
    cell_type = chosen;
    return 0;
  }
}

int ask_charge_type(ProfileHolder& holder, std::int16_t& charge_type, bool timed, bool voltage,
                    bool peak, bool none) {
  (void)holder;
  // Indexed by charge type, so the order must follow the CHARGE_ values that the menu loop below
  // runs through.
  const bool offered[4] = {timed, voltage, peak, none};
  for (;;) {
    con() << "\nBattery Profile Charge Type:\n\n";
    if (timed) con() << CHARGE_TYPE_LONG[CHARGE_TIMED] << TIMED_CHARGE_TEXT;
    if (voltage) con() << CHARGE_TYPE_LONG[CHARGE_VOLTAGE] << VOLTAGE_CHARGE_TEXT;
    if (peak) con() << CHARGE_TYPE_LONG[CHARGE_PEAK] << PEAK_CHARGE_TEXT;
    con() << CHARGE_TYPE_LONG[CHARGE_NONE] << NO_CHARGE_TEXT;
    note(true);
    con() << "\n\n";
    for (int t = CHARGE_TIMED; t <= CHARGE_NONE; ++t)
      if (offered[t]) con() << option_key('A' + t) << CHARGE_TYPE_LONG[static_cast<std::size_t>(t)] << '\n';
    con() << "Select: " << std::flush;
    int c = upper(read_menu_key());
    if (c == ESC) return -1;
    // Enter stands for timed charging when timed and peak are offered without voltage. It is
    // turned into 'A' before the check, which would refuse it otherwise.
    if (c == ENTER && timed && peak && !voltage) c = 'A';
    // The letter range is tested before `offered` is indexed; D is accepted whatever `none` says.
    bool accepted = (c >= 'A' && c <= 'C' && offered[c - 'A']) || c == 'D';
    if (!accepted) {
      invalid_response();
      continue;
    }
    auto chosen = static_cast<std::int16_t>(c - 'A');
    if (chosen == charge_type) return 1;
    charge_type = chosen;
    return 0;
  }
}

int ask_rated_capacity(ProfileHolder& holder, std::int32_t& rated_cap) {
  (void)holder;
  for (;;) {
    con() << RATED_CAPACITY_TEXT << std::flush;
    std::int32_t answer = 0;
    if (enter_long(answer) == 1) return -1;
    // Zero and negative capacities are refused, so a stored answer can be divided by when the page
    // works out percentages.
    if (answer < 1) {
      invalid_response();
      continue;
    }
    if (answer == rated_cap) return 1;
    rated_cap = answer;
    return 0;
  }
}

int ask_charge_current(ProfileHolder& holder, int channel, bool show_note, std::uint16_t& target,
                       std::string_view prompt) {
  int ch = charge_channel(holder, channel);
  if (ch == NEITHER) return -1;
  const std::uint16_t max = max_charge_current(holder, ch);
  // The screen is cleared at the top of each pass, which would wipe a message printed before
  // `continue`. The flag carries it over, and std::exchange clears the flag so that it shows once.
  for (bool again = false;;) {
    clear_screen(ClearMode::Page);
    if (std::exchange(again, false)) con() << "Invalid response, try again!\n";
    con() << "Battery Profile Charge Current:\n\n";
    int key = 'A';
    for (const PresetCurrent& row : PRESET_CURRENTS) con() << option_key(key++) << row.text;
    con() << option_key('H') << max << "mA (maximum current).\n";
    con() << option_key('I') << "Maximum current (charger is not pulsed -- used for peak charge)\n";
    con() << option_key('J') << "High Current Charging (you need this option installed)\n";
    con() << "Or enter custom current setting (1mA to " << max << "mA).\n";
    note(show_note);
    con() << '\n' << prompt << std::flush;

    Key k = next_key();
    int c = upper(key_char(k));
    if (c == ESC) return -1;
    if (is_digit(c)) {
      // Typing 250 delivers the 2 here; pushed back, it lets the entry read the whole 250.
      push_key(k);
      std::uint16_t custom = target;
      if (enter_unsigned(custom) == 1) return -1;
      if (!entry_fitted()) {
        again = true;  // too big for the field
        continue;
      }
      target = custom;
    } else if (c >= 'A' && c <= 'G') {
      target = PRESET_CURRENTS[c - 'A'].ma;
    } else if (c == 'H') {
      target = max;
    } else if (c == 'I') {
      // FULL_CHARGE is a code rather than mA, so it is returned before the comparison with `max`
      // could replace it.
      target = FULL_CHARGE;
      return 0;
    } else if (c == 'J') {
      return ask_high_current(holder, ch, target);
    } else {
      continue;
    }
    // Presets and typed values are lowered, not refused: with a maximum of 100mA, choosing G
    // (120mA) tells the user and stores 100.
    if (target > max) {
      con() << "\nA charge current of " << target << "mA is not acceptable.\n"
            << "Charge current set to " << max << "mA.\n"
            << std::flush;
      target = max;
      hit_any_key(PauseMode::Arm);
    }
    return 0;
  }
}

int ask_discharge_load(ProfileHolder& holder, int channel, bool show_note, std::uint16_t& iload,
                       float& rload, std::string_view prompt) {
  BatteryProfile& p = holder.profile;
  int ch = load_channel(holder, channel);
  if (ch == NEITHER) return -1;
  const CalData& ideal = holder.analyzer->cal.ideal;
  const CalData& measured = holder.analyzer->cal.measured;
  // Combined channels share the load, so two channels of 2000mA allow 4000. A negative calibration
  // value comes out as 0, which leaves no room for a load step.
  const long long max = std::max(0LL, static_cast<long long>(measured.max_load_current[ch]) *
                                          p.n_combined);
  auto fits = [&](int i) { return ideal.load[ch][i] <= static_cast<float>(max); };
  // Stores a constant current load and clears the resistance and the external switch, since the
  // page shows the switch ahead of the current. Returns 0 so that the callers can return its
  // result as their own.
  auto plain_load = [&](std::uint16_t ma) {
    iload = ma;
    rload = 0.0f;
    p.ext_switch = 0;
    p.ext_iamp[0] = 0;
    return 0;
  };
  for (bool again = false;;) {
    clear_screen(ClearMode::Start);
    if (std::exchange(again, false)) con() << "Invalid response, try again!\n";
    con() << "\n  Battery Profile Set Discharge Load\nThis sets the battery pack load.\n";
    if (show_note) {
      note(true);
      con() << '\n';
    }
    con() << option_key('A') << "No load.\n"
          << option_key('B') << "Resistive load.\n"
          << option_key('C') << "Remote load/switch (optional accessory).\n";
    // Step 1 is D, step 2 is E and so on. The list ends at the first step above the maximum.
    for (int i = 1; i < NUM_LOAD && fits(i); ++i)
      con() << option_key('C' + i) << static_cast<unsigned>(ideal.load[ch][i]) << "mA\n";
    if (channel == 0 || channel == 1) con() << "For channel " << CHANNEL_NAME[channel] << ":\n";
    con() << prompt << "(max. " << max << "mA): " << std::flush;

    Key k = next_key();
    int c = upper(key_char(k));
    if (c == ESC) return -1;
    if (c == 'A') return plain_load(0);
    if (c == 'B') {
      con() << "\nEnter resistive load (in " << OHM_SIGN << "): " << std::flush;
      float ohms = 0.0f;
      if (enter_positive_float(ohms) == 1) return -1;
      con() << '\n';
      if (ohms > 0.0f) {
        iload = 0;
        rload = ohms;
        return 0;
      }
      con() << "invalid resistance, try again <hit any key to continue>." << std::flush;
      if (key_char(next_key()) == ESC) return -1;
      continue;
    }
    if (c == 'C') {
      if (measured.external_unit[ch].present != 0) {
        iload = 0;
        rload = 0.0f;
        p.ext_switch = ANY_CHANNEL;
        return 0;
      }
      con() << "\nInvalid selection - you don't have a high current discharge load.\n"
            << std::flush;
      if (hit_any_key(PauseMode::Now) == ESC) return -1;
      continue;
    }
    if (c > 'C' && c < 'C' + NUM_LOAD) {
      int i = c - 'C';
      // A letter within the range may belong to a step that was not listed, so the limit is
      // checked again before the step is stored.
      if (fits(i)) return plain_load(static_cast<std::uint16_t>(ideal.load[ch][i]));
      continue;
    }
    if (is_digit(c)) {
      push_key(k);
      // An answer that does not convert asks for the load there was.
      std::uint16_t requested = iload;
      if (enter_unsigned(requested) == 1) return -1;
      if (!entry_fitted()) {
        again = true;  // too big for the field
        continue;
      }
      // Each combined channel adds what it can of the rest.
      unsigned long sum = 0;
      // With 1000mA requested on two channels, a first step of 600 leaves 400 to ask of the
      // second. If the first step overshoots, the rest is 0; subtracting then would wrap round to
      // a huge unsigned value.
      for (int n = 0; n < p.n_combined; ++n) {
        unsigned rest = sum > requested ? 0u : static_cast<unsigned>(requested - sum);
        sum += holder.analyzer->nearest_load_current(ch, rest);
      }
      // The load is stored in 16 bits, so a larger sum brings the menu back instead of being cut
      // off.
      if (sum > 0xFFFF) continue;
      if (sum != requested) {
        con() << "\nLoad current of " << requested << "mA is not available.\n"
              << sum << "mA will be used instead.\n"
              << std::flush;
        // Nothing is stored yet, so Esc here still keeps the old load.
        if (key_char(next_key()) == ESC) return -1;
      }
      return plain_load(static_cast<std::uint16_t>(sum));
    }
  }
}

}  // namespace zel
