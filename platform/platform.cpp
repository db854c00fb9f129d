#include "platform/platform.h"

#include <algorithm>
#include <chrono>

#include "platform/exit.h"

namespace zel {

namespace {

std::uint64_t shown_version = 0;
std::chrono::steady_clock::time_point last_shown{};

// A terminal is redrawn at most this often while the clock runs fast;
// the in-memory screen is always current.
constexpr auto MIN_REDRAW_GAP = std::chrono::milliseconds(50);

void show(Platform& p) {
  shown_version = p.screen.version();
  last_shown = std::chrono::steady_clock::now();
  p.renderer->present(p.screen);
}

// Shows a changed screen unless it was shown a moment ago and the coming
// wait is short: a test under a fast clock then does not spend its time
// redrawing the terminal. A long wait (a key, a pause) always shows it.
void present_before_wait(Micros until) {
  Platform& p = platform();
  if (p.screen.version() == shown_version || !p.renderer->shows_screen()) return;
  if (std::chrono::steady_clock::now() - last_shown < MIN_REDRAW_GAP &&
      p.clock->real_length(until) < 50'000)
    return;
  show(p);
}

}  // namespace

Platform* installed_platform = nullptr;

Platform& make_platform() {
  static Platform p = [] {
    Platform q;
    q.clock = std::make_unique<RealClock>();
    q.keys = std::make_unique<ScriptedKeys>();
    q.renderer = std::make_unique<NullRenderer>();
    q.speaker = std::make_unique<BellSpeaker>();
    return q;
  }();
  installed_platform = &p;
  return p;
}

void present_screen() { present_before_wait(0); }

bool wait_until(Micros until, int fd) {
  check_exit_request();
  present_before_wait(until);
  bool ready = platform().clock->wait_until(until, fd);
  check_exit_request();
  return ready;
}

Micros person_deadline(Micros length) {
  Platform& p = platform();
  // On the real clock its own seconds are the person's.
  if (!p.keys->person() || !p.clock->simulated()) return 0;
  return std::max<Micros>(1, p.clock->real_now() + std::max<Micros>(0, length));
}

bool person_deadline_passed(Micros deadline) {
  return deadline == 0 || platform().clock->real_now() >= deadline;
}

void sleep_for(Micros length) {
  Micros end = now_us() + length;
  while (now_us() < end) wait_until(end);
}

}  // namespace zel
