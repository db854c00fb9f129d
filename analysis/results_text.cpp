#include "analysis/results_text.h"

#include "platform/console.h"
#include "platform/exit.h"
#include "platform/platform.h"

namespace zel {

void ProgressDots::line() {
  if (lines_++ % DOT_LINES != 0) return;
  out_ << '.';
  if (console_of(out_)) {
    present_screen();
    check_exit_request();
  }
}

}  // namespace zel
