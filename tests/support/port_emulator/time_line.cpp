#include "time_line.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace zel::emu {

namespace {

// Straight to the kernel: clock_gettime itself is the one the program's
// readings come through.
std::int64_t kernel_clock_ns(clockid_t id) {
  timespec ts{};
  syscall(SYS_clock_gettime, id, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

timespec to_timespec(std::int64_t ns) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
  ts.tv_nsec = static_cast<long>(ns % 1'000'000'000);
  return ts;
}

}  // namespace

TimeLine& time_line() {
  static TimeLine t;
  return t;
}

void TimeLine::start(bool virtual_clock) {
  virtual_ = virtual_clock;
  virtual_ns_ = 0;
  mono_start_ns_ = kernel_clock_ns(CLOCK_MONOTONIC);
  real_start_ns_ = kernel_clock_ns(CLOCK_REALTIME);
}

std::int64_t TimeLine::now_ns() const {
  if (virtual_) return virtual_ns_;
  return kernel_clock_ns(CLOCK_MONOTONIC) - mono_start_ns_;
}

std::int64_t TimeLine::read_ns() {
  std::int64_t t = now_ns();
  if (virtual_) virtual_ns_ += READING_NS;
  return t;
}

void TimeLine::advance(std::int64_t ns) {
  if (virtual_ && ns > 0) virtual_ns_ += ns;
}

timespec TimeLine::monotonic(std::int64_t ns) const { return to_timespec(mono_start_ns_ + ns); }
timespec TimeLine::realtime(std::int64_t ns) const { return to_timespec(real_start_ns_ + ns); }

}  // namespace zel::emu
