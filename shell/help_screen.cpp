#include "shell/help_screen.h"

#include <string_view>

#include "platform/console.h"
#include "ui/console_helpers.h"
#include "ui/manipulators.h"

namespace zel {

namespace {

static_assert(std::string_view(MAKER_NAME).size() <= 24);

constexpr const char* HELP_LINES[] = {
    "Choose an action by its highlighted letter.",
    "Battery Test discharges, then charges a pack and",
    "records it in a results file for Graph to draw.",
    "Esc leaves a screen; a running test needs it twice.",
};

}  // namespace

void help_screen() {
  clear_screen(ClearMode::Start);
  con() << '\n' << in_colour(9) << "   * * *  Z E L I I I * * *\n Zelotron, by\n  " << high_video
        << MAKER_NAME << "\n\n"
        << in_colour(10);
  for (const char* line : HELP_LINES) con() << "     " << line << '\n';
  con() << in_colour(7) << '\n';
  hit_any_key(PauseMode::Arm);
}

}  // namespace zel
