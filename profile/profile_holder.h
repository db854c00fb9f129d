// A battery profile together with the unit whose calibration turns its
// current codes into milliamperes, and the editor's state.
#pragma once

#include <cstdint>
#include <memory>

#include "measure/analyzer.h"
#include "profile/battery_profile.h"

namespace zel {

class ProfileHolder {
 public:
  // For editing: clears the screen and opens its own Analyzer on the
  // Settings port; `status` says whether the unit opened (the reason is
  // already on the screen when it did not).
  ProfileHolder();
  // With the caller's Analyzer, which the holder never closes.
  explicit ProfileHolder(Analyzer& borrowed);
  ~ProfileHolder();
  ProfileHolder(const ProfileHolder&) = delete;
  ProfileHolder& operator=(const ProfileHolder&) = delete;

  std::int16_t status = 0;  // 1: a unit to work with
  std::int16_t analyzer_borrowed = 0;
  Analyzer* analyzer = nullptr;  // null when opening failed
  std::int16_t changed = 0;
  std::int16_t show_all = 0;
  std::uint16_t current_limit = 0;  // mA; 0: none
  BatteryProfile profile;

 private:
  std::unique_ptr<Analyzer> own_analyzer_;
};

// Every profile field back to its default and `changed` cleared; the unit,
// `show_all` and `current_limit` stay.
void reset_profile(ProfileHolder& holder);

}  // namespace zel
