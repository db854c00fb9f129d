// The platform pieces the simulated unit's code calls, for its copy inside
// the emulated port; the program's own are in the program, not here.
#include "emulator_platform.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/exit.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "time_line.h"

namespace zel {

namespace {

std::int64_t unit_time_ns = -1;

class UnitClock final : public Clock {
 public:
  Micros now() override { return peek(); }
  Micros peek() override {
    return (unit_time_ns >= 0 ? unit_time_ns : emu::time_line().now_ns()) / 1000;
  }
  LocalTime local_time() override { return {}; }
  bool wait_until(Micros, int) override { return false; }
  void spin(std::chrono::nanoseconds) override {}
  // The unit never waits in real time; nothing asks it to.
  bool simulated() const override { return true; }
  Micros real_now() override { return peek(); }
  Micros real_length(Micros until) override { return until > peek() ? until - peek() : 0; }
};

}  // namespace

Platform* installed_platform = nullptr;

Platform& make_platform() {
  static Platform p;
  if (!p.clock) p.clock = std::make_unique<UnitClock>();
  installed_platform = &p;
  return p;
}

void internal_error(const char* expression, const char* module, int line) {
  std::fprintf(stderr, "port emulator: Assertion failed: %s, file %s, line %d\n", expression, module,
               line);
  std::abort();
}

// The emulated unit's packs are not written back when the program ends:
// its scenarios name no state files.
CleanupHandle& CleanupHandle::operator=(CleanupHandle&& other) noexcept {
  id_ = other.id_;
  other.id_ = 0;
  return *this;
}
CleanupHandle::~CleanupHandle() = default;
void CleanupHandle::release() { id_ = 0; }
CleanupHandle on_exit_cleanup(std::function<void()>) { return CleanupHandle(); }
void keep_for_terminal(const std::string& message) { std::fputs(message.c_str(), stderr); }
bool rewrite_file(const std::string&, const std::string&, bool, RewriteFailure* failure) {
  if (failure) failure->step = RewriteFailure::Step::Open;
  return false;
}

int pending_signal() { return 0; }
int signal_wake_fd() { return -1; }

bool open_input(const std::string& path, std::ifstream& in) {
  in.open(path, std::ios::binary);
  return in.is_open();
}

}  // namespace zel

namespace zel::emu {

void install_unit_platform() { make_platform(); }
void set_unit_time(std::int64_t ns) { unit_time_ns = ns; }

}  // namespace zel::emu
