#include "battery_run/set_up_dialogue.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <new>

#include "battery_run/channel_engine.h"
#include "battery_run/recording.h"
#include "battery_run/task_periods.h"
#include "battery_run/main_loop.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "profile/profile_editor.h"
#include "profile/profile_file.h"
#include "settings/settings.h"
#include "ui/console_helpers.h"
#include "ui/constants.h"
#include "ui/field_entry.h"
#include "ui/file_names.h"
#include "ui/manipulators.h"
#include "ui/numeric.h"

namespace zel {

namespace {

constexpr int ESC = 27;
constexpr float CONNECTED_VOLTS = 0.1f;
constexpr Micros CONNECT_POLL_US = 250'000;

// An early end with a message the user must read before the menu comes.
bool stop_with_pause() {
  hit_any_key(PauseMode::Arm);
  return false;
}

int lower_key(Key k) { return std::tolower(key_char(k)); }

// The records of both unit channels to their starting values.
void reset_records(BatteryTest& t) {
  Analyzer& a = t.unit_analyzer();
  t.last_trickle = -1;
  if (t.screen) t.screen->reset();
  for (int k = 0; k < NUM_CHAN; ++k) {
    t.position(k) = ActiveChannel{};
    ChannelAux& x = t.unit_aux(k);
    x = ChannelAux{};
    x.temp_limit = a.cal.measured.overtemp_limit[static_cast<std::size_t>(k)];
    a.set_charge(k, ChargeBy::IdealMa, 0);
  }
  t.additional.fill(AdditionalChannel{});
  t.num_additional_chan = 0;
}

bool open_results(BatteryTest& t, std::string& graph_path) {
  if (t.just_charge) {
    t.results_name = "nul";
    t.results.open_null();
    return true;
  }
  bool opened = false;
  for (bool asking = true; asking;) {
    asking = false;
    t.results_name.clear();
    if (ask_file_name(t.results_name,
                      "\nEnter filename to store test results\n     (wildcards ? and * acceptable, ** "
                      "for ZEL directory): ",
                      ".ZEL", con(), program_directory()) != 0)
      return false;
    const DeviceName device = classify_device(t.results_name);
    if (device.kind == DeviceKind::Null) {
      // Stored nowhere, and never a file of that name.
      t.results.open_null();
      opened = true;
    } else if (device.kind == DeviceKind::File) {
      switch (t.results.open_new(t.results_name)) {
        case ResultsFile::OpenResult::Opened:
          opened = true;
          break;
        case ResultsFile::OpenResult::Exists:
          con() << "File name \"" << t.results_name << "\" already exists.\n"
                << "Do you wish to overwrite it (y/N)? " << std::flush;
          if (ask_yes_no('n') != 'y') return false;
          opened = t.results.open_replacing(t.results_name);
          break;
        case ResultsFile::OpenResult::InUse:
          // Two tests in one file would lose them both.
          con() << "File name \"" << t.results_name << "\" is being written by another battery test.\n"
                << "Choose another name.\n" << std::flush;
          asking = true;
          break;
        case ResultsFile::OpenResult::Failed:
          break;
      }
    }
  }
  if (!opened) {
    std::cerr << "Unable to open requested file name (\"" << t.results_name << "\").\n" << std::flush;
    return stop_with_pause();
  }
  graph_path = t.results_name;
  return true;
}

// Which unit channels take part, and which are wired to another.
bool choose_channels(BatteryTest& t) {
  std::vector<int> existing;
  for (int c = 0; c < NUM_CHAN; ++c)
    if (t.unit.channel_present[static_cast<std::size_t>(c)]) existing.push_back(c);
  const std::size_t num_existing_chan = existing.size();
  ZEL_ASSERT(num_existing_chan, "EXP");
  if (existing.size() == 1) {
    t.position(0).channel = static_cast<std::int16_t>(existing[0]);
    t.chan_count = 1;
    return true;
  }
  while (t.chan_count == 0) {
    for (int c : existing) {
      bool asked = false;
      for (bool next = false; !next;) {
        if (!asked) {
          con() << "\nWill you be " << (t.just_charge ? "charging" : "using") << " channel "
                << channel_name(c) << "? (y/n" << (t.chan_count > 0 ? "/c" : "") << ") " << std::flush;
          asked = true;
        }
        const int key = lower_key(next_key());
        if (key == 'y') {
          con() << 'y' << std::flush;
          t.position(t.chan_count).channel = static_cast<std::int16_t>(c);
          ++t.chan_count;
          next = true;
        } else if (key == 'n') {
          con() << 'n' << std::flush;
          next = true;
        } else if (key == ESC) {
          return false;
        } else if (key == 'c' && t.chan_count > 0) {
          con() << 'c' << "\nChoose a channel to combine channel " << channel_name(c) << " to "
                << std::flush;
          std::int16_t number = -1;
          if (enter_int(number) != 0) continue;  // Esc: another key, no new question
          int found = -1;
          for (int p = 0; p < t.chan_count; ++p)
            if (number >= 1 && t.position(p).channel == number - 1) found = p;
          if (found >= 0) {
            t.position(found).combined = static_cast<std::int16_t>(c);
            next = true;
          } else {
            con() << "\nYou didn't choose a valid channel.\nYou must choose a valid channel for "
                     "channel "
                  << channel_name(c) << " to combine with.\n";
            asked = false;
          }
        }
      }
    }
    if (t.chan_count == 0) con() << "\nYou need to select at least one channel.\n";
  }
  con() << "\n" << std::flush;
  return true;
}

// A profile per position, read from its file or set up in the editor.
bool load_profiles(BatteryTest& t) {
  for (int p = 0; p < t.chan_count; ++p) {
    ActiveChannel& A = t.position(p);
    try {
      A.profile_owner = std::make_unique<ProfileHolder>(t.unit_analyzer());
    } catch (const std::bad_alloc&) {
      std::cerr << "Out of memory, unable to create a battery profile\n" << std::flush;
      return stop_with_pause();
    }
    char prompt[200];
    std::snprintf(prompt, sizeof prompt,
                  t.just_charge ? "Enter battery profile filename for channel %s, or just hit "
                                  "'Enter'\n for no battery profile. (?, *, and ** acceptable): "
                                : "Enter battery profile filename for channel %s\n(?, *, and ** "
                                  "acceptable): ",
                  channel_name(A.channel).c_str());
    bool no_profile = false;
    for (;;) {
      std::string answer = t.just_charge ? "<>" : "";
      if (ask_file_name(answer, prompt, ".bap", con(), program_directory()) != 0) return false;
      A.bp_answer = answer;
      // Only an answer without a file name ("", ".") means no profile;
      // "./pack" names a file like any other.
      no_profile = split_path(answer).base.find_first_not_of('.') == std::string::npos;
      if (no_profile || read_profile(*A.profile_owner, answer) == 0) break;
    }
    A.BP = &A.profile_owner->profile;
    if (no_profile)
      edit_profile(*A.profile_owner, "\n           Set up Charge Type", 0, A.channel + 1,
                   A.combined != NEITHER ? 2 : 1);
  }
  return true;
}

// High-current charge codes.
bool check_high_current(BatteryTest& t) {
  t.high_current = false;
  for (int p = 0; p < t.chan_count; ++p) {
    const BatteryProfile& bp = *t.position(p).BP;
    const std::pair<std::uint16_t, const char*> currents[] = {
        {bp.isource_quick, "Quick"}, {bp.isource_stand, "Standard"}, {bp.isource_trick, "Trickle"}};
    for (const auto& [value, name] : currents) {
      if (value == HIGH_CHG_CURRENT) {
        // It would switch the partner's charger full on: no test with it.
        con() << "\nA high current charge of 0 is not allowed.\n" << std::flush;
        return stop_with_pause();
      }
      if (value > HIGH_CHG_CURRENT && value < HIGH_CHG_CURRENT + NUM_LOAD) {
        if (!t.high_current) con() << "High charge current being used in battery profile on:\n";
        t.high_current = true;
        con() << "  " << name << " charge.\n" << std::flush;
        hit_any_key(PauseMode::Arm);
      }
    }
    if (t.high_current && t.position(p).combined != NEITHER) {
      con() << in_colour(12) << "You cannot high current charge a combined channel.\n" << in_colour(7);
      return stop_with_pause();
    }
  }
  if (t.high_current && t.chan_count >= 2) {
    con() << in_colour(12) << "You can only high current charge one channel at a time.\n"
          << in_colour(7);
    return stop_with_pause();
  }
  return true;
}

bool external_unit_present(const BatteryTest& t, int number) {
  const auto& units = t.analyzer->cal.measured.external_unit;
  return number >= 1 && number <= static_cast<int>(units.size()) &&
         units[static_cast<std::size_t>(number - 1)].present != 0;
}

// External switches and amplifiers.
bool check_accessories(BatteryTest& t) {
  for (int p = 0; p < t.chan_count; ++p) {
    ActiveChannel& A = t.position(p);
    const BatteryProfile& bp = *A.BP;
    if (bp.ext_switch != 0) {
      A.ext_switch_unit = bp.ext_switch == ANY_CHANNEL ? static_cast<std::int16_t>(A.channel + 1)
                                                       : bp.ext_switch;
      con() << "On channel " << channel_name(A.channel)
            << "\n  You have an external switch, unit number: " << A.ext_switch_unit << ".\n";
      if (!external_unit_present(t, A.ext_switch_unit)) {
        con() << "Too bad you don't have one!\n" << std::flush;
        return stop_with_pause();
      }
    }
    if (bp.ext_iamp[0] != 0) {
      A.ext_amp_unit = bp.ext_iamp[0] == ANY_CHANNEL ? static_cast<std::int16_t>(A.channel + 1)
                                                      : bp.ext_iamp[0];
      con() << "On channel " << channel_name(A.channel)
            << "\n  You have an external amplifier, unit number: " << A.ext_amp_unit << ".\n";
      if (!external_unit_present(t, A.ext_amp_unit)) {
        con() << "Too bad you don't have one!\n" << std::flush;
        return stop_with_pause();
      }
    }
  }
  return true;
}

// Reads unit channel c until a battery shows, or Esc.
float wait_for_battery(BatteryTest& t, int c, const char* esc_text) {
  Analyzer& a = t.unit_analyzer();
  float v = a.measure_battery(c, RangeMode::Auto, 0);
  while (v < CONNECTED_VOLTS) {
    con() << "\rConnect battery to channel " << channel_name(c) << esc_text << std::flush;
    const Micros next = now_us() + CONNECT_POLL_US;
    while (!key_waiting() && now_us() < next) wait_key_or(next);
    if (key_waiting() && key_char(get_key()) == ESC) break;
    v = a.measure_battery(c, RangeMode::Auto, 0);
  }
  return v;
}

// Waits until a battery is on every channel of the test (Esc skips).
void connect_batteries(BatteryTest& t) {
  for (int p = 0; p < t.chan_count; ++p) {
    ActiveChannel& A = t.position(p);
    A.voltage = wait_for_battery(t, A.channel, " (hit Esc to skip)");
    if (A.combined != NEITHER) wait_for_battery(t, A.combined, " (hit Esc to exit)");
  }
}

// The cycle records, numbered 1 .. cycles.
bool build_cycles(BatteryTest& t) {
  for (int p = 0; p < t.chan_count; ++p) {
    ActiveChannel& A = t.position(p);
    std::unique_ptr<CycleRecord>* link = &A.cycle_list;
    unsigned made = 0;
    try {
      for (; made < A.cycles; ++made) {
        *link = std::make_unique<CycleRecord>();
        (*link)->number = static_cast<std::int16_t>(made + 1);
        link = &(*link)->next;
      }
    } catch (const std::bad_alloc&) {
      con() << "Insufficient memory to store results the requested cycles.\n" << made
            << " Cycles successfully created\n." << "Try again with less cycles\n" << std::flush;
      hit_any_key(PauseMode::Now);
      return false;
    }
    A.cycle_current_ptr = A.cycle_list.get();
  }
  return true;
}

// Where each position starts: discharge, quick charge, trickle or done.
void starting_states(BatteryTest& t) {
  for (int p = 0; p < t.chan_count; ++p) {
    ActiveChannel& A = t.position(p);
    const bool charges = A.BP->charge_type != CHARGE_NONE;
    if (A.cycles >= 1 && t.just_charge) {
      A.state = charges ? STATE_QUICK : STATE_DONE;
    } else if (A.cycles >= 1) {
      A.state = STATE_DISCHARGE;
      if (t.high_current) set_channel_charge(t, p, ChargeBy::IdealMa, 0);
    } else {
      A.state = charges ? STATE_TRICKLE : STATE_DONE;
    }
    A.write_period = A.BP->period_dis;
  }
}

int ask_cells(BatteryTest& t, ActiveChannel& A) {
  const BatteryProfile& bp = *A.BP;
  for (;;) {
    con() << "Enter number of cells for channel " << channel_name(A.channel) << ": " << std::flush;
    int r;
    if (bp.cell_fc_vpc <= 0) {
      r = enter_unsigned(A.n_cells);
    } else {
      std::int32_t guess = round_to_long(A.voltage / bp.cell_fc_vpc);
      r = enter_unsigned_default(A.n_cells, static_cast<std::uint16_t>(std::clamp(guess, 0, 65535)));
    }
    if (r != 0) return r;
    // A discharge needs a cutoff of at least one cell: 0 would run the
    // pack down to nothing.
    if (t.just_charge || A.n_cells != 0) return 0;
    con() << "\n";
  }
}

// The number of cells and the cutoff of each position.
bool cells_and_cutoff(BatteryTest& t) {
  for (int p = 0; p < t.chan_count; ++p) {
    ActiveChannel& A = t.position(p);
    const BatteryProfile& bp = *A.BP;
    if (bp.n_cells >= 1) {
      A.n_cells = static_cast<std::uint16_t>(bp.n_cells);
    } else if (t.just_charge) {
      if (bp.charge_type == CHARGE_PEAK || bp.charge_type == CHARGE_VOLTAGE) {
        if (ask_cells(t, A) != 0) return false;
      } else {
        A.n_cells = 0;
      }
    } else {
      con() << "\n  CUTOFF VOLTAGE\n";
      if (bp.cell_co_vpc != 0) {
        con() << "\nBattery profile cutoff voltage set to " << bp.cell_co_vpc << "V per cell.\n";
        if (ask_cells(t, A) != 0) return false;
      } else {
        con() << "\nBattery profile shows a cutoff of 0 Volts per cell.\nEnter the desired total "
                 "cutoff voltage: "
              << std::flush;
        if (enter_float_default(A.cutoff, 0.0f, 1) != 0) return false;
        A.n_cells = 1;
      }
    }
    if (A.state != STATE_DONE) {
      if (A.cutoff == 0) A.cutoff = bp.cell_co_vpc;
      if (A.n_cells == 0) A.cutoff = 0;
    }
    con() << "\n" << std::flush;
  }
  return true;
}

// The extra values recorded on every reading line.
void choose_additional(BatteryTest& t) {
  auto add = [&t](std::int16_t kind, int achan) {
    const int num_additional_chan = t.num_additional_chan + 1;  // with this one
    ZEL_ASSERT(num_additional_chan <= NUM_ADDITIONAL, "EXP");
    t.additional[static_cast<std::size_t>(t.num_additional_chan++)] = {kind, static_cast<std::int16_t>(achan)};
  };
  for (int p = 0; p < t.chan_count; ++p)
    if (t.position(p).BP->write_current) add(ADD_CURRENT, p);
  for (int p = 0; p < t.chan_count; ++p) {
    const ActiveChannel& A = t.position(p);
    if (!A.BP->write_extemp) continue;
    if (t.analyzer->has_external_temperature(A.channel)) add(ADD_TEMPERATURE, A.channel | ACHAN_SENSOR);
    if (A.combined != NEITHER && t.analyzer->has_external_temperature(A.combined))
      add(ADD_TEMPERATURE, A.combined | ACHAN_SENSOR);
  }
}

// A unit with a fan: the user sees it turn.
bool check_fan(BatteryTest& t) {
  Analyzer& a = t.unit_analyzer();
  t.fan_present = a.cal.measured.fan_installed == 1;
  if (t.just_charge || !t.fan_present) return true;
  con() << "\nChecking fan: is fan on? " << std::flush;
  a.set_fan(SwitchOp::Set);
  const int answer = ask_yes_no(0);
  a.set_fan(SwitchOp::Clear);
  return answer == 'y';
}

bool nickel(const BatteryProfile& bp) { return bp.cell_type == NICD || bp.cell_type == NIMH; }

// A supply that cannot charge two channels at these currents.
struct SupplyLimit {
  unsigned limit_ma;
  int nickel_cells, lead_cells;
  bool converted;  // quick and standard currents through the calibration
};

bool above_limit(BatteryTest& t, int p, const SupplyLimit& s) {
  const ActiveChannel& A = t.position(p);
  const BatteryProfile& bp = *A.BP;
  if (!s.converted)
    return bp.isource_quick > s.limit_ma || bp.isource_stand > s.limit_ma || bp.isource_trick > s.limit_ma;
  const Calibration& cal = t.analyzer->cal;
  return cal.current_ma(A.channel, bp.isource_quick, 1.0f) > s.limit_ma ||
         cal.current_ma(A.channel, bp.isource_stand, 1.0f) > s.limit_ma || bp.isource_trick > s.limit_ma;
}

// A cutoff below what the constant-current load holds, and cycles without
// a charge.
void discharge_warnings(BatteryTest& t) {
  Analyzer& a = t.unit_analyzer();
  for (int p = 0; p < t.chan_count; ++p) {
    ActiveChannel& A = t.position(p);
    const BatteryProfile& bp = *A.BP;
    if (A.state != STATE_DISCHARGE || A.iload == 0 || !(A.cutoff > 0)) continue;
    float i = A.iload;
    if (A.combined != NEITHER) i = a.nearest_load_current(A.channel, A.iload / 2u);
    const float v_min = i / 1000.0f * 1.0f + 0.33f;
    const float total = static_cast<float>(A.n_cells) * A.cutoff;
    if (total < v_min)
      con() << "Warning: for channel " << channel_name(A.channel) << ": the cutoff voltage of " << total
            << "V is below the constant\n"
            << "current load's lowest operational voltage (which is " << v_min << "V at "
            << static_cast<long>(i) << "mA/channel).\n"
            << " Recheck your parameters.\n";
    if (A.cycles >= 2 && bp.charge_type == CHARGE_NONE)
      con() << "You selected " << A.cycles << " charge/discharge cycles,\n"
            << "yet this channel does not have any charging selected.\n"
            << "Make sure you know what you are doing.\n";
    if (A.iload != 0 && bp.rload != 0)
      internal_error("Active[ichan].iload == 0 || Active[ichan].BP->rload == 0", "EXP_SUB", __LINE__);
  }
}

// The limit of the unit's power supply when it charges two channels with
// big packs, or none.
SupplyLimit supply_limit(BatteryTest& t) {
  SupplyLimit supply{};
  switch (t.unit_analyzer().cal.measured.power_supply) {
    case 1471:
      supply = {125, 8, 6, false};
      break;
    case 15101:
      supply = {250, 9, 7, true};
      break;
    default:
      break;
  }
  bool big_pack = false, too_much = false;
  if (supply.limit_ma != 0 && t.chan_count >= 2)
    for (int p = 0; p < t.chan_count; ++p) {
      const ActiveChannel& A = t.position(p);
      if ((nickel(*A.BP) && A.n_cells >= supply.nickel_cells) ||
          (A.BP->cell_type == LEAD_ACID && A.n_cells >= supply.lead_cells))
        big_pack = true;
      if (above_limit(t, p, supply)) too_much = true;
    }
  return big_pack && too_much ? supply : SupplyLimit{};
}

// Asks the currents the supply cannot give to be lowered, in the editor.
void lower_charge_currents(BatteryTest& t, const SupplyLimit& supply) {
  clear_screen(ClearMode::Page);
  con() << in_colour(12) << "You are powering your VEREVI with a power supply that is\n"
        << "not capable of charging at the currents you have selected.\n"
        << "Please alter the charging currents to below " << supply.limit_ma << "mA on all channels.\n"
        << "Note, you do not have to save to disk the battery profiles,\n"
        << " and you can use auto-completion.\n"
        << std::flush;
  hit_any_key(PauseMode::Arm);
  for (int p = 0; p < t.chan_count; ++p) {
    if (!above_limit(t, p, supply)) continue;
    const std::string title = "Battery Profile for Channel " + channel_name(t.position(p).channel);
    edit_profile(*t.position(p).profile_owner, title.c_str(), static_cast<std::uint16_t>(supply.limit_ma), 0, 1);
    clear_screen(ClearMode::Page);
  }
}

// Steps 1 to 12: the unit, the results file, the channels, their profiles
// and the checks of what they ask.
bool choose_what_to_test(BatteryTest& t, std::string& graph_path) {
  Analyzer& a = t.unit_analyzer();
  t.chan_count = 0;
  t.unit = a.establish_communication();
  if (!t.unit.communication) {
    con() << "Can't get option.\n" << std::flush;
    return stop_with_pause();
  }
  reset_records(t);
  clear_screen(ClearMode::Page);
  con() << std::fixed;

  if (!open_results(t, graph_path)) return false;
  if (!choose_channels(t)) return false;

  const std::size_t first = static_cast<std::size_t>(t.position(0).channel);
  t.load_step = static_cast<std::uint16_t>(a.cal.ideal.load[first][2] - a.cal.ideal.load[first][1]);

  if (!load_profiles(t)) return false;
  if (!check_high_current(t)) return false;
  if (!check_accessories(t)) return false;
  for (int p = 0; p < t.chan_count; ++p) t.position(p).iload = t.position(p).BP->iload;
  return true;
}

// Steps 14 to 21: the batteries connected, the cycles, the starting
// states, the cells and cutoffs, the battery states, the extra values.
bool build_positions(BatteryTest& t) {
  connect_batteries(t);
  if (!t.just_charge)
    for (int p = 0; p < t.chan_count; ++p) {
      ActiveChannel& A = t.position(p);
      con() << "\nFor channel " << channel_name(A.channel) << " enter number of charge/discharge cycles: "
            << std::flush;
      if (enter_unsigned_default(A.cycles, A.cycles) != 0) return false;
    }
  con() << "\n" << std::flush;
  if (!build_cycles(t)) return false;
  starting_states(t);
  set_task_periods(t);

  if (!t.just_charge) clear_screen(ClearMode::Page);
  if (!cells_and_cutoff(t)) return false;

  for (int p = 0; p < t.chan_count; ++p) {
    ActiveChannel& A = t.position(p);
    try {
      A.bs = std::make_unique<BatteryState>();
    } catch (const std::bad_alloc&) {
      internal_error("Active[ichan].bs", "EXP", __LINE__);
    }
    compute_battery_state(t, p, *A.bs);
  }
  choose_additional(t);
  return true;
}

}  // namespace

void setup_warnings(BatteryTest& t) {
  con() << in_colour(12);
  discharge_warnings(t);
  const SupplyLimit supply = supply_limit(t);
  if (supply.limit_ma != 0) lower_charge_currents(t, supply);
  con() << in_colour(7) << std::flush;
}

bool set_up_test(BatteryTest& t, std::string& graph_path) {
  if (!choose_what_to_test(t, graph_path)) return false;
  if (!build_positions(t)) return false;
  if (!check_fan(t)) return false;
  t.elapsed = 0;
  t.fan_on = false;

  if (!t.just_charge) {
    t.show_additional_info();
    con() << "\n" << std::flush;
    setup_warnings(t);
    write_header(t);
    con() << "\nReady to start - hit any key to start battery test, ESC to quit" << std::flush;
    if (key_char(next_key()) == ESC) return false;
  }
  t.unit_analyzer().reset_analyzer(0);
  return true;
}

}  // namespace zel
