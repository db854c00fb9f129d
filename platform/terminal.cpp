#include "platform/terminal.h"

#include <unistd.h>

namespace zel {

// Until the ncursesw renderer lands, the program runs on the in-memory screen.
bool terminal_available() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }
bool start_terminal() { return false; }
void stop_terminal() {}

}  // namespace zel
