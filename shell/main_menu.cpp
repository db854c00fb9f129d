#include "shell/main_menu.h"

#include <cctype>
#include <iostream>
#include <memory>
#include <new>
#include <string_view>

#include "battery_run/battery_run.h"
#include "battery_run/whole_run.h"
#include "display/live_screen.h"
#include "link/line_protocol.h"
#include "link/timing.h"
#include "analysis/graph_program.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/files.h"
#include "profile/profile_editor.h"
#include "profile/profile_holder.h"
#include "settings/serial_port_selection.h"
#include "settings/settings.h"
#include "settings/setup_menu.h"
#include "ui/console_helpers.h"
#include "ui/field_entry.h"
#include "shell/help_screen.h"
#include "shell/run_program.h"
#include "ui/manipulators.h"
#include "shell/program_state.h"
#include "tools/unit_tool.h"

namespace zel {

namespace {

constexpr int ESC = 27;
constexpr int BANNER_WIDTH = 51;
constexpr const char* BANNER_INDENT = "    ";

// The record lives for the whole run; the global pointer never outlives it.
struct SettingsOwner {
  std::unique_ptr<Settings> record;
  ~SettingsOwner() {
    if (settings == record.get()) settings = nullptr;
  }
};

[[noreturn]] void fatal(const std::string& message) {
  std::cerr << message << std::flush;
  keep_for_terminal(message.back() == '\n' ? message : message + "\n");
  exit_program(EXIT_FATAL);
}


void banner_edge(char left, char right) {
  con() << BANNER_INDENT << left << std::string(BANNER_WIDTH, static_cast<char>(205)) << right
        << '\n';
}

// One inner line, centred; the title is the one line in colour.
void banner_line(std::string_view text, bool title = false) {
  const char side = static_cast<char>(186);
  std::size_t left = (BANNER_WIDTH - text.size()) / 2;
  std::size_t right = BANNER_WIDTH - text.size() - left;
  con() << BANNER_INDENT << side << std::string(left, ' ');
  // Plain colour changes: the title is green even in black-and-white mode.
  if (title) con() << set_colour(10) << high_video;
  con() << text;
  if (title) con() << set_colour(7) << low_video;
  con() << std::string(right, ' ') << side << '\n';
}

void draw_menu() {
  con() << in_colour(9) << set_xy(20, 1) << "Zelotron III";
  con() << in_colour(12) << set_xy(21, 2) << "Zelotron III";
  con() << in_colour(10) << set_xy(22, 3) << "     VEREVI Veltrix Software " ZEL_VERSION " ";
  con() << in_colour(15) << norm_video << in_colour(7) << set_xy(1, 6);
  menu_line("Battery Test (battery discharge then charge)\n");
  menu_line("Just Charge (battery charge only)\n");
  menu_line("Graph the Discharge Curve\n");
  menu_line("Voltmeter\n");
  menu_line("Help\n");
  menu_line("Create or Change a Battery Profile\n");
  menu_line("Information about your ZEL\n");
  menu_line("Setup\n");
  con() << "\n'Esc' quits\n\n" << "\nEnter your selection: " << std::flush;
}

// A battery test or charge-only run on its own BatteryTest, freed after.
void run_test_action(bool just_charge, ProgramState& state) {
  std::unique_ptr<BatteryTest> test;
  try {
    test = std::make_unique<BatteryTest>(just_charge);
  } catch (const std::bad_alloc&) {
    con() << "Insufficient memory to run battery test.\n" << std::flush;
    hit_any_key(PauseMode::Arm);
    return;
  }
  if (!test->ok) {
    con() << "\nUnable to test battery.\n" << std::flush;
    hit_any_key(PauseMode::Arm);
    return;
  }
  test->screen = make_live_screen();
  run_battery_test(*test, state.graph_path);
}

void run_action(int key, ProgramState& state) {
  switch (key) {
    case 'b':  // Battery Test
    case 'j':  // Just Charge
      if (check_port_setting() != 0) break;
      run_test_action(key == 'j', state);
      break;
    case 'g':  // Graph the Discharge Curve, of the graph path
      graph_program(state.graph_path);
      break;
    case 'v':  // Voltmeter
    case 'i':  // Information about your ZEL
      if (check_port_setting() != 0) break;
      run_unit_tool(key);
      break;
    case 'h':
      help_screen();
      break;
    case 'c': {  // Create or Change a Battery Profile
      if (check_port_setting() != 0) break;
      std::unique_ptr<ProfileHolder> holder;
      try {
        holder = std::make_unique<ProfileHolder>();
      } catch (const std::bad_alloc&) {
        con() << "Insufficient memory to edit a battery profile.\n" << std::flush;
        hit_any_key(PauseMode::Now);
        break;
      }
      if (holder->status == 0) {
        con() << "\nUnable to edit a battery.\n" << std::flush;
        hit_any_key(PauseMode::Arm);
        break;
      }
      edit_profile(*holder, nullptr, 0, 0, 1);
      break;
    }
    case 's':  // Setup
      setup_menu(*settings);
      break;
    case 'd':
      check_port_setting();
      break;
    default:
      break;
  }
}

}  // namespace

void main_menu(ProgramState& state) {
  int key;
  do {
    clear_screen(ClearMode::Page);
    draw_menu();
    if (state.auto_graph) {
      state.auto_graph = false;
      key = 'g';
    } else {
      key = std::tolower(read_menu_key());
    }
    con() << ".\n" << std::flush;
    run_action(key, state);
  } while (key != ESC);
}

void take_results_file(const std::string& word, ProgramState& state) {
  PathParts parts = split_path(word);
  if (parts.base.empty() || has_wildcards(word)) return;
  state.graph_path = parts.dir + parts.base;
  state.auto_graph = true;
}

void startup_banner() {
  clear_screen(ClearMode::Start);
  con() << "\n\n\n\n";
  banner_edge(static_cast<char>(201), static_cast<char>(187));
  banner_line("");
  banner_line("Zelotron III", true);
  banner_line("Veltrix Software");
  banner_line("(c) Copyright 1994-2026, all rights reserved");
  banner_line(std::string("by ") + MAKER_NAME);
  banner_line("Version " ZEL_VERSION);
  banner_line("");
  banner_edge(static_cast<char>(200), static_cast<char>(188));
  con() << "\n\n\n\n" << "Initializing " << '1' << std::flush;
  timer_delay(5);
  con() << '2' << std::flush;
  timer_delay(4);
  con() << '3' << std::flush;
  timer_delay(3);
}

int check_port_setting() {
  // A device (the setting, or --device for this run) counts as a chosen port.
  if (settings->port != 0 || !settings->device.empty() || !device_override().empty()) return 0;
  if (ask_serial_port(*settings) != 0) return -1;
  write_settings(*settings);
  return 0;
}

void program_entry(const std::optional<std::string>& results_file) {
  // A fresh start: nothing pending from an earlier run in the same process.
  clear_screen(ClearMode::DropPause);
  forget_pushed_key();
  set_colour_mode(true);
  ProgramState state;
  if (results_file) take_results_file(*results_file, state);

  SettingsOwner owner;
  try {
    owner.record = std::make_unique<Settings>();
  } catch (const std::bad_alloc&) {
    fatal("Insufficient memory for program.  Try to free up some memory.\n");
  }
  settings = owner.record.get();

  startup_banner();
  if (read_settings(*settings) == -2)
    fatal(std::string("Fix or Delete ") + SETTINGS_FILE + " and start again.");

  main_menu(state);

  keep_final_screen();
  clear_screen(ClearMode::Start);
  settings = nullptr;
  owner.record.reset();
  exit_program(EXIT_OK);
}

}  // namespace zel
