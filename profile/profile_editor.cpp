/*
 * Runs an interactive loop over one battery profile: draw the page, wait for a key, carry it out,
 * draw again. Letters lead to a handler per parameter, keys without a character to file and page
 * commands, and Esc or Enter asks whether the loop may end. Handlers write straight into the
 * holder's profile, so earlier values cannot be brought back by leaving; accepted entries set the
 * holder's `changed` flag, which the prompts for leaving, reading, saving and clearing consult. In
 * the battery test's set-up the channel is fixed, and is put back after a read or a reset.
 */
#include "profile/profile_editor.h"

#include <cctype>
#include <cmath>
#include <string>

#include "platform/console.h"
#include "platform/files.h"
#include "profile/autocompletion.h"
#include "profile/cell_constants.h"
#include "profile/profile_checks.h"
#include "profile/profile_file.h"
#include "profile/profile_prompts.h"
#include "profile/profile_screen.h"
#include "profile/profile_texts.h"
#include "ui/console_helpers.h"
#include "ui/constants.h"
#include "ui/field_entry.h"
#include "ui/file_names.h"
#include "ui/manipulators.h"

namespace zel {

namespace {

constexpr int ESC = 27;
constexpr int ENTER = 13;
constexpr const char* PROFILE_EXT = ".bap";
constexpr std::size_t DESC_FIELD = 60;  // what the description prompt takes
// In seconds and inclusive: 600 is accepted, 601 is way too high.
constexpr std::uint16_t MAX_MIN_PEAK_SEC = 600;

// Function keys by scan code.
constexpr int F1 = 59, F2 = 60, F3 = 61, F4 = 62, F5 = 63, F10 = 68;

// Rounds to the nearest millivolt. A float such as 0.007 may come out just under 7 after the
// multiplication, and a bare cast would then cut it to 6.
int millivolts(float volts) { return static_cast<int>(std::floor(volts * 1000.0f + 0.5f)); }

// Lives for one edit_profile() call and only refers to the holder, which must outlive it.
class Editor {
 public:
  // A test_channel of 0 means normal editing and leaves test_chan_ at -1, which is never read
  // then: take_test_channel() is called in test mode only.
  Editor(ProfileHolder& holder, const char* title, int test_channel, int combined)
      : h_(holder), p_(holder.profile), title_(title), test_mode_(test_channel != 0),
        test_chan_(test_channel - 1), combined_(combined) {}

  void run() {
    // Before the first draw, so that shown_channel() finds a definite channel and has nothing to
    // ask.
    if (test_mode_) take_test_channel();
    for (;;) {
      // Each pass redraws the whole page, so handlers need not repaint after a change.
      // shown_channel() runs before the drawing starts, and so may put its own question on the
      // screen.
      draw_profile_screen(h_, {title_, test_mode_, shown_channel()});
      Key k = next_key();
      int c = key_char(k);
      // A key without a character, such as a function key, is told apart by its scan code.
      if (c == 0) {
        function_key(key_scan(k));
      } else if (c == ESC || c == ENTER) {
        // A refusal simply falls through to the next redraw; in normal editing that is all Enter
        // does.
        if (may_leave(c)) return;
      } else {
        letter(std::toupper(c));
      }
    }
  }

 private:
  // The battery test's channel set-up works on its own channel, whatever
  // a profile read or reset says.
  void take_test_channel() {
    // Zero-based, as the profile keeps it: test_channel 1 is stored as 0.
    p_.chan = static_cast<std::int16_t>(test_chan_);
    p_.n_combined = static_cast<std::int16_t>(combined_);
  }

  // Set on an accepted entry, without comparing values: typing the same number again counts as a
  // change. A successful write_profile() clears it.
  void mark() { h_.changed = 1; }

  // The channel the currents are shown for. A profile for either channel
  // of a unit whose channels differ asks once; declined, channel 1 is shown.
  int shown_channel() {
    // A channel picked at the question is kept in the profile, so the next redraw returns here. A
    // refusal leaves the profile undecided; without the flag below, every redraw would ask again.
    if (p_.chan == 0 || p_.chan == 1) return p_.chan;
    if (channel_declined_) return 0;
    int ch = charge_channel(h_, ANY_CHANNEL);
    if (ch != NEITHER) return ch;
    channel_declined_ = true;
    return 0;
  }

  // Normal editing ends on Esc alone, and unsaved changes need a 'y' unless a current limit is
  // set. The test's set-up takes Esc and Enter alike, but both must pass the checks first, so Esc
  // is no way round them.
  bool may_leave(int c) {
    if (!test_mode_) {
      if (c != ESC) return false;
      if (!h_.changed || h_.current_limit != 0) return true;
      con() << in_colour(12) << "\nAre you sure you want to exit without saving your changes? (y/N)"
            << std::flush;
      return ask_yes_no(0) == 'y';
    }
    // Back to the editor; the refusal stays readable through its pending pause.
    if (check_profile(h_) != 0) return false;
    // No charge type is legal for a test, but easily an oversight, hence a question and not a
    // refusal.
    if (p_.charge_type == CHARGE_NONE) {
      con() << in_colour(12)
            << "\nAre you sure you want to continue without entering a charge type? (y/N) "
            << std::flush;
      return ask_yes_no(0) == 'y';
    }
    return true;
  }

  // An explanation page, its note and its prompt.
  static void explain(const char* text, const char* prompt, bool again = false) {
    // Clears first and prints the "try again" line afterwards, since the clearing would wipe it
    // out.
    clear_screen(ClearMode::Page);
    if (again) con() << "Invalid response, try again!\n";
    con() << text << in_colour(10) << AUTOCOMPLETE_NOTE << in_colour(7) << '\n'
          << prompt << std::flush;
  }

  // A time in two parts (minutes and seconds, hours and minutes). The sum
  // is worked out wide: one the field cannot hold is asked again.
  static int ask_time(const char* text, const char* first, const char* second, unsigned unit,
                      std::uint16_t& field) {
    // Splits the present value for the two prompts and joins the answers: with unit 60, 200 s is
    // offered as 3 and 20. The second part may exceed the unit, so 2 and 90 give 210. The largest
    // total is 65535, that is 1092 and 15; 1092 and 16 is asked again. Returns 0 when stored, or
    // -1 with the field untouched when either entry is abandoned.
    bool again = false;
    for (;;) {
      explain(text, first, again);
      std::uint16_t big = static_cast<std::uint16_t>(field / unit);
      std::uint16_t small = static_cast<std::uint16_t>(field % unit);
      if (enter_unsigned_default(big, big) == 1) return -1;
      // entry_fitted() speaks of the latest entry, so the first verdict must be kept before the
      // second prompt replaces it.
      const bool big_fitted = entry_fitted();
      con() << second << std::flush;
      if (enter_unsigned_default(small, small) == 1) return -1;
      // Both parts are 16 bits wide; kept in 16 bits the product could wrap round to a small,
      // plausible time and pass the test below.
      unsigned long total = static_cast<unsigned long>(big) * unit + small;
      if (big_fitted && entry_fitted() && total <= 0xFFFF) {
        field = static_cast<std::uint16_t>(total);
        return 0;
      }
      again = true;
    }
  }

  // The pause holds the warning on the screen past the editor's next redraw. The callers give up
  // the entry, so trying again means choosing the letter again.
  static void way_too_high() {
    con() << "\nThis figure is way too high!  You will damage your batteries.\nTry again."
          << std::flush;
    hit_any_key(PauseMode::Arm);
  }

  // The highest delta peak voltage depends on the cell type, so a value that suited the old type
  // may be too high for the new one. read_profile() ends the program on such a file.
  void cell_type_changed() {
    mark();
    fit_delta_peak(h_);
  }

  void description() {
    clear_screen(ClearMode::Page);
    con() << "Battery Profile Description\n\n\nEnter a short description of this battery profile:\n    [";
    // Prints the closing bracket 60 columns on, then returns the cursor to the start of the field.
    int x = con().where_x(), y = con().where_y();
    con() << set_xy(x + static_cast<int>(DESC_FIELD), y) << ']' << set_xy(x, y) << std::flush;
    // Must be read before the entry, which overwrites the description. Esc on a description that
    // was empty already is then no change.
    bool had_one = !p_.desc.empty();
    // Typed anew; Esc leaves it empty, which is a change too.
    int r = edit_field(p_.desc, std::string(DESC_FIELD, '*'));
    if (r == 0 || had_one) mark();
  }

  // The user counts channels from 1 and the profile from 0: 2 is stored as 1, and 0 stands for
  // either channel. Leaving at the first question changes nothing; at the second, the channel just
  // chosen stays and so does the old number combined.
  void channel() {
    for (;;) {
      clear_screen(ClearMode::Page);
      con() << CHANNEL_NUMBER_TEXT << std::flush;
      // -1 matches no valid answer, so it leads to the `continue` below.
      std::int16_t answer = -1;  // an answer that does not convert is asked again
      if (enter_int_default(answer, 0) == 1) return;
      if (answer == 0) {
        p_.chan = ANY_CHANNEL;
      } else if (answer == 1 || answer == 2) {
        p_.chan = static_cast<std::int16_t>(answer - 1);
      } else {
        continue;
      }
      break;
    }
    mark();
    con() << "\nWill this channel be combined with an other channel? (y/N) " << std::flush;
    int a = ask_yes_no('n');
    if (a == 'n') p_.n_combined = 1;
    if (a == 'y') p_.n_combined = 2;
  }

  void number_of_cells() {
    bool again = false;
    for (;;) {
      clear_screen(ClearMode::Page);
      if (again) con() << "Invalid response, try again!\n";
      con() << NUMBER_OF_CELLS_TEXT << std::flush;
      // An answer that does not convert keeps the number there was.
      std::uint16_t n = static_cast<std::uint16_t>(p_.n_cells > 0 ? p_.n_cells : 0);
      if (enter_unsigned_default(n, 0) != 0) return;
      // The field is signed: 40000 fits the entry but would be stored as -25536. 32767 is the most
      // accepted.
      if (entry_fitted() && n <= 0x7FFF) {
        p_.n_cells = static_cast<std::int16_t>(n);
        mark();
        return;
      }
      again = true;
    }
  }

  void cutoff() {
    explain(CUTOFF_TEXT, "\nEnter the cutoff voltage per cell: ");
    // known_cell() guards the table index; without a known type there is no cutoff to suggest, and
    // the plain entry is used.
    int r = known_cell(p_.cell_type)
                ? enter_float_default(p_.cell_co_vpc, CELL_CONSTANTS[p_.cell_type].cutoff_vpc, 2)
                : enter_float(p_.cell_co_vpc);
    if (r == 0) mark();
  }

  void typed_float(const char* text, const char* prompt, float& field) {
    explain(text, prompt);
    if (enter_float(field) == 0) mark();
  }

  // A period too long for the field is asked again.
  void sample_period(const char* text, std::uint16_t& field) {
    for (bool again = false;; again = true) {
      explain(text, "\nEnter a sample period (in seconds): ", again);
      // Typed into a copy, so that a refused number never reaches the profile.
      std::uint16_t seconds = field;
      if (enter_unsigned(seconds) != 0) return;
      if (entry_fitted()) {
        field = seconds;
        mark();
        return;
      }
    }
  }

  void charge_type() {
    clear_screen(ClearMode::Start);
    int r = ask_charge_type(h_, p_.charge_type, true, true, true, !test_mode_);
    if (r == 0) mark();
    // Choosing peak charge switches inflection detection on again, even if it was switched off
    // under L. A result of -1 leaves it alone.
    if (r != -1 && p_.charge_type == CHARGE_PEAK && p_.inflection != 1) {
      p_.inflection = 1;
      mark();
    }
  }

  // Asks for the voltage, the minimum time and inflection detection in turn. Each answer is stored
  // as soon as it is accepted, so leaving at the time prompt keeps the new voltage.
  void delta_peak() {
    if (!known_cell(p_.cell_type)) {
      clear_screen(ClearMode::Page);
      con() << "Cell type required to continue: " << std::flush;
      if (ask_cell_type(h_, p_.cell_type) == 0) cell_type_changed();
    }
    // Also catches a cell type question left unanswered, or answered with another type. Past this
    // point the type is NiCd or NiMH, which makes the table lookup valid.
    if (p_.charge_type != CHARGE_PEAK || (p_.cell_type != NICD && p_.cell_type != NIMH)) {
      con() << "\nFor peak charging NiCd or NiMH cells only.\n" << std::flush;
      hit_any_key(PauseMode::Arm);
      return;
    }
    const CellConstants& k = CELL_CONSTANTS[p_.cell_type];
    explain(DELTA_PEAK_TEXT, "\nEnter the delta peak voltage in millivolts (negative assumed): ");
    // The table holds volts per cell, the prompt takes millivolts.
    const auto suggested = static_cast<std::uint16_t>(millivolts(k.delta_peak_vpc));
    std::uint16_t mv = suggested;
    if (enter_unsigned_default(mv, suggested) == 1) return;
    // In float, as the profile keeps it and the reader checks it.
    float volts = static_cast<float>(mv) / 1000.0f;
    // Too many millivolts for the field is way too high as well.
    if (!entry_fitted() || volts > max_delta_peak_v(p_.cell_type)) {
      way_too_high();
      return;
    }
    p_.delta_peak_v = volts;
    mark();

    con() << MIN_PEAK_TIME_TEXT << in_colour(10) << AUTOCOMPLETE_NOTE << in_colour(7) << '\n'
          << "\nEnter the minimum peak charge time,\n"
          << "  or press the Enter key for the recommended value: " << std::flush;
    std::uint16_t secs = k.min_peak_sec;
    if (enter_unsigned_default(secs, k.min_peak_sec) == 1) return;
    // Needed for the entry's fit as well as its size, as for the voltage above.
    if (!entry_fitted() || secs > MAX_MIN_PEAK_SEC) {
      way_too_high();
      return;
    }
    p_.delta_peak_min_sec = secs;

    con() << INFLECTION_QUESTION << std::flush;
    // Needs no mark(): storing the voltage has already set the flag.
    p_.inflection = ask_yes_no('y') == 'y' ? 1 : 0;
  }

  void charge_current(std::uint16_t& field, const char* prompt) {
    if (ask_charge_current(h_, ANY_CHANNEL, true, field, prompt) == 0) mark();
  }

  void yes_no_setting(const char* question, std::int16_t& field) {
    con() << question << std::flush;
    int a = ask_yes_no('n');
    // Any other result, such as a question left with a key that is neither, keeps the old setting.
    if (a == 'n' || a == 'y') {
      field = a == 'y' ? 1 : 0;
      mark();
    }
  }

  void additional_settings() {
    clear_screen(ClearMode::Page);
    yes_no_setting(
        "\nIf you have an exteral temperature sensor you can have its\n"
        "temperature written to the battery results file during a battery test.\n"
        "Do you want the external temperature written to disk (y/N)? ",
        p_.write_extemp);
    yes_no_setting(
        "\nIf you want you can have the battery current\n"
        "(both charge and discharge) written to the battery results file\n"
        "during a battery test.\n"
        "Do you want the battery current written to disk (y/N)? ",
        p_.write_current);
  }

  void letter(int c) {
    // The battery test's channel set-up offers only what a test may change.
    if (test_mode_ && std::string_view("ABFGHIT").find(static_cast<char>(c)) != std::string_view::npos)
      return;
    // With constant voltage charge, P holds the current at which the charge ends, not the one it
    // runs at; only the prompt differs.
    const bool voltage = p_.charge_type == CHARGE_VOLTAGE;
    switch (c) {
      case 'A': description(); break;
      case 'B': channel(); break;
      case 'C':
        clear_screen(ClearMode::Start);
        if (ask_rated_capacity(h_, p_.rated_cap) == 0) mark();
        break;
      case 'D':
        clear_screen(ClearMode::Start);
        if (ask_cell_type(h_, p_.cell_type) == 0) cell_type_changed();
        break;
      case 'E': number_of_cells(); break;
      case 'F': cutoff(); break;
      case 'G':
        typed_float(FULL_CHARGE_TEXT, "\nEnter the full charge voltage per cell: ", p_.cell_fc_vpc);
        break;
      case 'H':
        if (ask_discharge_load(h_, p_.chan, true, p_.iload, p_.rload,
                               "Enter the load to be used during the battery test ") == 0)
          mark();
        break;
      case 'I': sample_period(DISCHARGE_PERIOD_TEXT, p_.period_dis); break;
      case 'J':
        if (ask_time(RECOVERY_TEXT, "\nEnter a new recovery time: (first enter minutes) ",
                     ", now seconds: ", 60, p_.recover_sec) == 0)
          mark();
        break;
      case 'K': charge_type(); break;
      case 'L': delta_peak(); break;
      case 'M': charge_current(p_.isource_quick, "Enter desired quick charge current "); break;
      case 'N':
        // Hours and minutes, kept in minutes; the recovery time under J uses the same unit of 60
        // but is kept in seconds.
        if (ask_time(QUICK_TIME_TEXT, "\nEnter a new quick charge time: (first enter hours) ",
                     ", now minutes: ", 60, p_.charge_quick_min) == 0)
          mark();
        break;
      case 'O':
        typed_float(FLOAT_CHARGE_TEXT, "\nEnter the standard charge float voltage: ", p_.float_charge);
        break;
      case 'P':
        charge_current(p_.isource_stand, voltage ? "Enter desired standard charge exit current "
                                                 : "Enter desired standard charge current ");
        break;
      case 'Q':
        if (ask_time(STANDARD_TIME_TEXT, "\nEnter a new standard charge time: (first enter hours) ",
                     ", now minutes: ", 60, p_.charge_stand_min) == 0)
          mark();
        break;
      case 'R':
        typed_float(FLOAT_TRICKLE_TEXT, "\nEnter the trickle charge float voltage: ", p_.float_trick);
        break;
      case 'S': charge_current(p_.isource_trick, "Enter desired trickle charge current "); break;
      case 'T': sample_period(CHARGE_PERIOD_TEXT, p_.period_charge); break;
      case 'U': additional_settings(); break;
      default: break;
    }
  }

  void read_from_disk() {
    clear_screen(ClearMode::Start);
    if (h_.changed) {
      con() << "About to read in new battery profile, all changes will be lost.\n"
            << "Are you sure you want to proceed (y/N)? " << std::flush;
      if (ask_yes_no('n') != 'y') return;
    }
    std::string name;
    if (ask_file_name(name,
                      "\nEnter battery profile filename that you want to read\n"
                      "               (? and * acceptable, ** for ZEL directory): ",
                      PROFILE_EXT, con(), program_directory()) != 0)
      return;
    // The result needs no check: a file that is not found leaves the profile as it was, and the
    // message waits for a key.
    read_profile(h_, name);
    // The file brings its own channel and number combined, which must not replace the test's.
    if (test_mode_) take_test_channel();
  }

  void save_to_disk() {
    clear_screen(ClearMode::Page);
    if (!h_.changed) {
      con() << "You have made no changes to this battery profile.\n"
               " Are you sure you want to save it (y/N)? "
            << std::flush;
      if (ask_yes_no('n') == 'n') return;
    }
    // Never a file the reader would refuse: a delta peak voltage brought
    // back is shown first, and saved with the next F4.
    if (fit_delta_peak(h_)) return;
    // Checked before a name is asked for, so that a refused profile never gets as far as the disk.
    if (check_profile(h_) != 0) return;
    con() << FILENAME_TEXT << "Do not enter a file extension (" << PROFILE_EXT
          << " will be added automatically).\n\n";
    std::string name;
    if (ask_file_name(name, "\nEnter battery profile filename (wildcards: ?, *, ** acceptable): ",
                      PROFILE_EXT, con(), program_directory(), p_.file_name) != 0)
      return;
    write_profile(h_, name);
  }

  void new_profile() {
    if (h_.changed) {
      clear_screen(ClearMode::Start);
      con() << "Clearing battery profile, all changes will be lost.\n"
            << "Are you sure you want to proceed (y/N)? " << std::flush;
      if (ask_yes_no('n') != 'y') return;
    }
    reset_profile(h_);
    // The reset touches the whole profile, the test's channel included.
    if (test_mode_) take_test_channel();
  }

  void function_key(int scan) {
    switch (scan) {
      case F1:
        clear_screen(ClearMode::Page);
        con() << EDITOR_HELP_TEXT << std::flush;
        hit_any_key(PauseMode::Arm);
        break;
      case F2: autocomplete_profile(h_); break;
      case F3: read_from_disk(); break;
      case F4: save_to_disk(); break;
      case F5: new_profile(); break;
      // Affects the display only, so it is not marked as a change.
      case F10: h_.show_all = h_.show_all ? 0 : 1; break;
      default: break;
    }
  }

  ProfileHolder& h_;
  // Refers to the holder's own profile, which reading and resetting refill in place, so it stays
  // valid throughout.
  BatteryProfile& p_;
  const char* title_;
  bool test_mode_;
  int test_chan_;
  int combined_;
  // Never cleared: the question comes back only with the next edit_profile() call.
  bool channel_declined_ = false;
};

}  // namespace

void edit_profile(ProfileHolder& holder, const char* title, std::uint16_t current_limit,
                  int test_channel, int combined_count) {
  if (!holder.analyzer) return;
  // Set before the editor draws or asks anything, because the current calculations go by the
  // holder's limit. It stays in the holder after the return.
  holder.current_limit = current_limit;
  Editor(holder, title, test_channel, combined_count).run();
}

}  // namespace zel
