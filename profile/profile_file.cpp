/*
 * Turns a battery profile into text and back, and finds, checks and replaces the file that holds
 * it. Writing builds the whole text in memory and hands it to a rewrite that keeps the old file
 * until the new one is complete. Reading resets the profile, applies the lines one by one, then
 * makes the checks that need several fields at once. A bad single value is skipped, while a bad
 * combination ends the program. The profile's `file_name` ties both together: it tells a later
 * save whether it replaces its own file or another one.
 */
#include "profile/profile_file.h"

#include <charconv>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string_view>

#include "measure/cal_data.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/files.h"
#include "profile/cell_constants.h"
#include "profile/profile_texts.h"
#include "ui/constants.h"
#include "ui/console_helpers.h"
#include "ui/field_entry.h"
#include "ui/key_value_lines.h"
#include "ui/manipulators.h"
#include "ui/text_scanner.h"

namespace zel {

namespace {

// Written as the first line; the reader passes over that line without comparing it.
constexpr const char* TITLE_LINE = "VEREVI Battery Profile";

// --- writing ----------------------------------------------------------------

// printf's %f and %.3f, always with a '.'.
std::string fixed(float v, int precision) {
  // Large enough for any float at the precisions used: the longest has 39 digits before the point,
  // and six after it. to_chars ignores the locale, so a decimal comma cannot get into the file,
  // and writes no terminating zero, hence the length from res.ptr.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
  if (res.ec != std::errc()) return "0";
  return std::string(buf, res.ptr);
}

template <class T>
std::string number(T v) {
  // Holds any 64-bit integer with its sign, so the conversion cannot run out of room.
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

bool default_inflection_params(const InflectionParams& p) { return p == InflectionParams{}; }

// --- reading ----------------------------------------------------------------

// 65016 to 65534 name no charge setting (65535 is the old full current);
// such a value does not convert.
bool current_code(TextScanner& scan, std::uint16_t& field) {
  // Converted into a local first, so that a refused code leaves the field alone. 65015 is the last
  // code below the gap; 65535 passes here, and read_profile() corrects it for the quick charge
  // current.
  std::uint16_t code = 0;
  if (!scan.integer(code)) return false;
  if (code >= HIGH_CHG_CURRENT + NUM_LOAD && code != OLD_FULL_CHARGE) return false;
  field = code;
  return true;
}

// Unknown keys are ignored, and a key given twice takes the later value. Key names must match
// those in profile_text() exactly, or a saved value is lost on reading.
void apply_line(BatteryProfile& p, std::string_view key, std::string_view value) {
  TextScanner scan(value);
  if (key == "desc") {
    // Cut to the same length as the writer uses.
    p.desc.assign(value.substr(0, DESC_CHARS));
  } else if (key == "rated_cap") {
    // The writer adds "mAh"; only the number in front of it is taken.
    scan.integer(p.rated_cap);
  } else if (key == "cell_type") {
    // Stored whatever the number, which is why code that indexes the cell table asks known_cell()
    // first.
    scan.integer(p.cell_type);
  } else if (key == "n_cells") {
    scan.integer(p.n_cells);
  } else if (key == "chan") {
    // A channel the unit has, or either channel.
    std::int16_t chan = 0;
    if (scan.integer(chan) && (chan == 0 || chan == 1 || chan == ANY_CHANNEL)) p.chan = chan;
  } else if (key == "n_combined") {
    scan.integer(p.n_combined);
  } else if (key == "cell_co_vpc") {
    scan.floating(p.cell_co_vpc);
  } else if (key == "cell_fc_vpc") {
    scan.floating(p.cell_fc_vpc);
  } else if (key == "rload") {
    scan.floating(p.rload);
  } else if (key == "iload") {
    scan.integer(p.iload);
  } else if (key == "period_dis") {
    scan.integer(p.period_dis);
  } else if (key == "ext_iamp") {
    // Two numbers on one line; if the second is missing, it keeps its default.
    scan.integer(p.ext_iamp[0]);
    scan.integer(p.ext_iamp[1]);
  } else if (key == "ext_switch") {
    scan.integer(p.ext_switch);
  } else if (key == "charge_type") {
    scan.integer(p.charge_type);
  } else if (key == "recover_sec") {
    scan.integer(p.recover_sec);
  } else if (key == "charge_quick_min") {
    scan.integer(p.charge_quick_min);
  } else if (key == "charge_stand_min") {
    scan.integer(p.charge_stand_min);
  } else if (key == "isource_quick") {
    current_code(scan, p.isource_quick);
  } else if (key == "isource_stand") {
    current_code(scan, p.isource_stand);
  } else if (key == "isource_trick") {
    current_code(scan, p.isource_trick);
  } else if (key == "float_charge") {
    scan.floating(p.float_charge);
  } else if (key == "float_trick") {
    scan.floating(p.float_trick);
  } else if (key == "period_charge") {
    scan.integer(p.period_charge);
  } else if (key == "delta_peak_v") {
    scan.floating(p.delta_peak_v);
  } else if (key == "inflection") {
    // As sscanf: whatever converts before the first failure is stored.
    scan.integer(p.inflection);
    // Integers first, then reals: the order in which profile_text() appends them.
    for (auto& v : p.inflection_params.ints) scan.integer(v);
    for (auto& v : p.inflection_params.reals) scan.floating(v);
  } else if (key == "delta_peak_min_sec") {
    scan.integer(p.delta_peak_min_sec);
  } else if (key == "qcharge_exit_temp") {
    scan.integer(p.qcharge_exit_temp);
  } else if (key == "write_extemp") {
    scan.integer(p.write_extemp);
  } else if (key == "write_current") {
    scan.integer(p.write_current);
  }
}

void read_lines(BatteryProfile& p, std::istream& in) {
  // The first line is the file's title.
  for_each_key_value(
      in, [&p](const KeyValueLine& l) { apply_line(p, l.key, l.value); }, true);
}

// Does not return, so read_profile() reaches its final `return 0` only with a profile that passed.
[[noreturn]] void corrupted(const char* message) {
  con() << message << std::flush;
  keep_for_terminal(message);
  exit_program(EXIT_FATAL);
}

// All bounds are inclusive. A NaN fails both comparisons and so counts as implausible.
bool inflection_plausible(const InflectionParams& q) {
  auto within = [](auto v, auto lo, auto hi) { return v >= lo && v <= hi; };
  return within(q.ints[0], 1, 99) && within(q.ints[1], 1, 99) && within(q.ints[2], 1, 100) &&
         within(q.reals[0], 0.0f, 100.0f) && within(q.reals[1], 0.01f, 1.0f) &&
         within(q.reals[2], 0.01f, 1.0f);
}

}  // namespace

std::string profile_text(const BatteryProfile& p) {
  std::string t;
  // One key=value line; the value must not contain a line break, or the rest would read as a line
  // of its own.
  auto line = [&t](std::string_view key, const std::string& value) {
    t.append(key).append("=").append(value).append("\n");
  };
  t += TITLE_LINE;
  t += "\n";
  t += "\n[General Description]\n";
  line("desc", p.desc.substr(0, DESC_CHARS));
  line("rated_cap", number(p.rated_cap) + "mAh");
  line("cell_type", number(p.cell_type));
  line("n_cells", number(p.n_cells));
  line("chan", number(p.chan));
  line("n_combined", number(p.n_combined));
  t += "\n[Discharge Parameters]\n";
  // Six decimals, as %f gives: 0.9 is written as 0.900000.
  line("cell_co_vpc", fixed(p.cell_co_vpc, 6));
  line("cell_fc_vpc", fixed(p.cell_fc_vpc, 6));
  line("rload", fixed(p.rload, 6));
  line("iload", number(p.iload));
  line("period_dis", number(p.period_dis));
  // Written only when the first number is not 0. The reader starts from a reset profile, so a line
  // left out means the default.
  if (p.ext_iamp[0] != 0) line("ext_iamp", number(p.ext_iamp[0]) + " " + number(p.ext_iamp[1]));
  if (p.ext_switch != 0) line("ext_switch", number(p.ext_switch));
  t += "\n[Charge Parameters]\n";
  line("charge_type", number(p.charge_type));
  line("recover_sec", number(p.recover_sec));
  line("charge_quick_min", number(p.charge_quick_min));
  line("charge_stand_min", number(p.charge_stand_min));
  line("isource_quick", number(p.isource_quick));
  line("isource_stand", number(p.isource_stand));
  line("isource_trick", number(p.isource_trick));
  line("float_charge", fixed(p.float_charge, 6));
  line("float_trick", fixed(p.float_trick, 6));
  line("period_charge", number(p.period_charge));
  line("delta_peak_v", fixed(p.delta_peak_v, 6));
  std::string inflection = number(p.inflection);
  // Default parameters are left out, and the line then holds the inflection number alone.
  if (!default_inflection_params(p.inflection_params)) {
    const InflectionParams& q = p.inflection_params;
    // Collected apart from the line, so that they go in whole or not at all. The 11 characters of
    // "inflection=" count towards the limit too.
    std::string params;
    for (auto v : q.ints) params.append(" ").append(number(v));
    for (auto v : q.reals) params.append(" ").append(fixed(v, 3));
    // Plausible parameters always fit the line the reader takes; ones that
    // do not are left out rather than written to be cut and read back as
    // other values (they are not in use: the reader refuses them when they are).
    if (std::string_view("inflection=").size() + inflection.size() + params.size() <=
        TEXT_FILE_LINE_CHARS)
      inflection += params;
  }
  line("inflection", inflection);
  line("delta_peak_min_sec", number(p.delta_peak_min_sec));
  // Signed, so that a temperature below zero reads back as written.
  if (p.qcharge_exit_temp < NO_EXIT_TEMP) line("qcharge_exit_temp", number(p.qcharge_exit_temp));
  line("write_extemp", number(p.write_extemp));
  line("write_current", number(p.write_current));
  return t;
}

// Tries the name as given, then the same name in the program directory. Nothing in the holder is
// touched until one of them opens.
int read_profile(ProfileHolder& holder, const std::string& name) {
  std::ifstream in;
  std::string path = name;
  if (!open_input(path, in)) {
    path = program_directory() + name;
    if (!open_input(path, in)) {
      std::cout << "Unable to open battery profile file \"" << name << "\".\n" << std::flush;
      hit_any_key(PauseMode::Arm);
      return -1;
    }
  }
  // Keys missing from the file then fall back to defaults, not to the values of the profile edited
  // before.
  reset_profile(holder);
  BatteryProfile& p = holder.profile;
  // The names the files really have, so that saving replaces the file read.
  p.open_path = resolve_existing(path);
  // The two names differ when the program directory supplied the file: open_path is where it was
  // read, file_name follows the name as given.
  p.file_name = path == name ? p.open_path : resolve_existing(name);
  read_lines(p, in);

  if (normalise_current_code(p.isource_quick) != p.isource_quick) {
    p.isource_quick = static_cast<std::uint16_t>(normalise_current_code(p.isource_quick));
    // The profile no longer matches its file, so the editor will ask before dropping the
    // correction.
    holder.changed = 1;
    con() << "Automatic correction of quick charge current in Battery Profile.\n"
             "In future to avoid this message,\n"
             " please open then save this file while in the Battery Profile editor.\n"
             "Press 'h' for more information.\n"
          << std::flush;
    int key = key_char(next_key());
    if (key == 'h' || key == 'H') {
      con() << CORRECTION_EXPLANATION << std::flush;
      hit_any_key(PauseMode::Arm);
    }
  }
  in.close();

  // Must wait for the last line: the limit depends on the cell type, which a file may give after
  // the voltage. The editor's save fits the voltage beforehand, so that its own files pass.
  if (p.delta_peak_v > max_delta_peak_v(p.cell_type)) corrupted("Delta peak voltage corrupted.\n");
  // Only bit 0 counts: with 1 or 3 the parameters are checked, with 0 or 2 they are not.
  if ((p.inflection & 1) && !inflection_plausible(p.inflection_params))
    corrupted("Inflection data corrupted.\n");
  return 0;
}

int write_profile(ProfileHolder& holder, const std::string& path) {
  BatteryProfile& p = holder.profile;
  // An existing file that differs only in case is the one replaced.
  const std::string target = resolve_existing(path);
  // Asks only when the target exists and is not this profile's own file. Saving back under the
  // name it was read from goes through silently; a profile without a name is asked about any
  // existing file. The empty name is tested first, so it is never resolved.
  if (file_exists(target) && target != p.file_name &&
      (p.file_name.empty() || target != resolve_existing(p.file_name))) {
    con() << in_colour(12)
          << "This battery profile already exists.  Do you want to overwrite it (y/N)? "
          << std::flush;
    int answer = ask_yes_no('n');
    // Restored before the answer is looked at, so both ways out leave the normal colour.
    con() << in_colour(7);
    if (answer != 'y') return 1;
  }
  clear_screen(ClearMode::Start);
  // Written beside the old file first; the old one becomes the .BAK copy
  // only once the new one is complete.
  RewriteFailure failure;
  // The text is complete before the call, so nothing on the disk changes while it is being built.
  if (!rewrite_file(target, profile_text(p), true, &failure)) {
    // The file could be created but not written, or not put in place: say
    // which, and why; the old file is still there.
    if (failure.step == RewriteFailure::Step::Open)
      std::cerr << "Unable to open \"" << path << "\"\n";
    else
      std::cerr << "Unable to " << (failure.step == RewriteFailure::Step::Write ? "write" : "replace")
                << " \"" << path << "\": " << std::strerror(failure.error) << "\n";
    std::cerr << std::flush;
    // Without a name, the next save onto an existing file asks before overwriting. `changed` stays
    // set, so the editor still treats the profile as unsaved.
    p.file_name.clear();
    hit_any_key(PauseMode::Arm);
    return 1;
  }
  // Name and flag change only after success: from here on, this is the file the profile belongs
  // to.
  p.file_name = target;
  holder.changed = 0;
  return 0;
}

}  // namespace zel
