// Whether the terminal description database knows the terminal we run on.
#pragma once

namespace zel {

// True when TERM names a terminal type curses can drive on fd. Asked before
// curses is started: a start that fails half-way cannot be undone cleanly.
bool terminal_type_known(int fd);

}  // namespace zel
