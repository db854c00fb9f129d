// The program's start-up and its only top-level loop, the main menu.
#pragma once

#include <optional>
#include <string>

#include "shell/program_state.h"

namespace zel {

// Start-up in order (the results-file word, the Settings record, the banner,
// ZEL.INI), then the menu until Esc. Ends the program: status 0 after Esc,
// 1 when the Settings record cannot be built or ZEL.INI is invalid.
[[noreturn]] void program_entry(const std::optional<std::string>& results_file);

// A results file named on the command line becomes the graph path (without
// its extension) and starts the graph at once; a word with wildcards or
// without a file name is ignored.
void take_results_file(const std::string& word, ProgramState& state);

// The menu until Esc.
void main_menu(ProgramState& state);

void startup_banner();

// Makes sure a serial port is chosen before a unit action: 0 go on, -1 the
// action must not start.
int check_port_setting();

}  // namespace zel
