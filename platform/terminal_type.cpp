#include "platform/terminal_type.h"

// term.h defines a macro for every terminal capability (lines, bell, ...):
// it stays in this file.
#include <curses.h>
#include <term.h>

namespace zel {

bool terminal_type_known(int fd) {
  int err = 0;
  if (setupterm(nullptr, fd, &err) != OK) return false;
  del_curterm(cur_term);
  return true;
}

}  // namespace zel
