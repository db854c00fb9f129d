#include "platform/platform.h"

#include "platform/exit.h"

namespace zel {

namespace {
std::uint64_t shown_version = 0;
}

Platform& platform() {
  static Platform p = [] {
    Platform q;
    q.clock = std::make_unique<RealClock>();
    q.keys = std::make_unique<ScriptedKeys>();
    q.renderer = std::make_unique<NullRenderer>();
    q.speaker = std::make_unique<BellSpeaker>();
    return q;
  }();
  return p;
}

void present_screen() {
  Platform& p = platform();
  if (p.screen.version() == shown_version) return;
  shown_version = p.screen.version();
  p.renderer->present(p.screen);
}

bool wait_until(Micros until, int fd) {
  check_exit_request();
  present_screen();
  bool ready = platform().clock->wait_until(until, fd);
  check_exit_request();
  return ready;
}

void sleep_for(Micros length) {
  Micros end = now_us() + length;
  while (now_us() < end) wait_until(end);
}

}  // namespace zel
