/*
 * Sets up a profile holder around its own unit or a borrowed one, and resets its profile.
 */
#include "profile/profile_holder.h"

#include "settings/settings.h"
#include "settings/unit_port.h"
#include "ui/console_helpers.h"

namespace zel {

ProfileHolder::ProfileHolder() {
  clear_screen(ClearMode::Page);
  own_analyzer_ = open_analyzer();
  // After a failed open `analyzer` stays null and `status` 0, which callers can test.
  if (own_analyzer_->report_open_status() == -1) {
    own_analyzer_.reset();
    return;
  }
  analyzer = own_analyzer_.get();
  status = 1;
}

ProfileHolder::ProfileHolder(Analyzer& borrowed)
    : status(1), analyzer_borrowed(1), analyzer(&borrowed) {}

ProfileHolder::~ProfileHolder() = default;

void reset_profile(ProfileHolder& holder) {
  holder.changed = 0;
  holder.profile = BatteryProfile{};
}

}  // namespace zel
