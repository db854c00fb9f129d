// The real terminal: the ncursesw renderer and the terminal key source.
#pragma once

namespace zel {

// True when standard input and standard output are both terminals.
bool terminal_available();

// Installs the terminal renderer and key source on the platform. False when
// there is no terminal or it cannot be set up; the program then runs on the
// in-memory screen.
bool start_terminal();

// Gives the terminal back as it was. Safe to call more than once.
void stop_terminal();

}  // namespace zel
