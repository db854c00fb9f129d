#include "platform/clock.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <poll.h>

#include "platform/exit.h"

namespace zel {

namespace {

LocalTime from_tm(const std::tm& tm, int centisecond) {
  LocalTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  t.centisecond = centisecond;
  return t;
}

LocalTime system_local_time() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  return from_tm(tm, static_cast<int>(ts.tv_nsec / 10'000'000));
}

enum class PollResult { Ready, TimedOut, Interrupted };

// The longest single wait of real time; a longer one ends early.
constexpr Micros MAX_REAL_WAIT_US = 3'600'000'000;

// Waits for at most `micros` of real time on fd (or on nothing).
PollResult poll_wait(Micros micros, int fd) {
  if (micros < 0) micros = 0;
  int timeout_ms =
      micros == FOREVER ? -1 : static_cast<int>((std::min(micros, MAX_REAL_WAIT_US) + 999) / 1000);
  // The signal's wake-up first: a signal that came just before the wait
  // began ends it as one that comes during it does.
  pollfd p[2] = {{signal_wake_fd(), POLLIN, 0}, {fd, POLLIN, 0}};
  int n = poll(p, 2, timeout_ms);
  if (n < 0 || (p[0].revents & POLLIN)) return PollResult::Interrupted;
  if (n > 0 && fd >= 0 && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) return PollResult::Ready;
  return PollResult::TimedOut;
}

bool poll_for(Micros micros, int fd) { return poll_wait(micros, fd) == PollResult::Ready; }

}  // namespace

bool parse_duration(const std::string& text, Micros& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || !(v >= 0)) return false;
  std::string unit(end);
  double scale;
  if (unit.empty() || unit == "s")
    scale = 1e6;
  else if (unit == "ms")
    scale = 1e3;
  else if (unit == "m")
    scale = 60e6;
  else if (unit == "h")
    scale = 3600e6;
  else
    return false;
  double us = v * scale + 0.5;
  if (!(us <= static_cast<double>(MAX_DURATION))) return false;
  out = static_cast<Micros>(us);
  return true;
}

LocalTime add_centiseconds(const LocalTime& t, std::int64_t cs) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = 12;  // noon keeps daylight-saving shifts out of the date sum
  std::int64_t day_cs =
      ((t.hour * 60LL + t.minute) * 60 + t.second) * 100 + t.centisecond + cs;
  std::int64_t days = day_cs / 8'640'000;
  day_cs %= 8'640'000;
  if (day_cs < 0) {
    day_cs += 8'640'000;
    days -= 1;
  }
  tm.tm_mday += static_cast<int>(days);
  timegm(&tm);  // normalises the date
  LocalTime r;
  r.year = tm.tm_year + 1900;
  r.month = tm.tm_mon + 1;
  r.day = tm.tm_mday;
  r.centisecond = static_cast<int>(day_cs % 100);
  std::int64_t s = day_cs / 100;
  r.second = static_cast<int>(s % 60);
  r.minute = static_cast<int>(s / 60 % 60);
  r.hour = static_cast<int>(s / 3600);
  return r;
}

// --- real clock -----------------------------------------------------------

RealClock::RealClock() : start_(std::chrono::steady_clock::now()) {}

Micros RealClock::now() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now() - start_)
      .count();
}

LocalTime RealClock::local_time() { return system_local_time(); }

bool RealClock::wait_until(Micros until, int fd) {
  return poll_for(until == FOREVER ? FOREVER : until - now(), fd);
}

void RealClock::spin(std::chrono::nanoseconds length) {
  auto end = std::chrono::steady_clock::now() + length;
  while (std::chrono::steady_clock::now() < end) {
  }
}

// --- simulated clock ------------------------------------------------------

SimClock::SimClock(double speed) : SimClock(speed, system_local_time()) {}

SimClock::SimClock(double speed, const LocalTime& start_of_day)
    : speed_(speed < 0 ? 0 : speed), real_start_(std::chrono::steady_clock::now()) {
  start_year_ = start_of_day.year;
  start_month_ = start_of_day.month;
  start_day_ = start_of_day.day;
  start_of_day_cs_ = ((start_of_day.hour * 60LL + start_of_day.minute) * 60 +
                      start_of_day.second) * 100 + start_of_day.centisecond;
}

Micros SimClock::current() {
  Micros t = offset_;
  if (speed_ > 0) {
    auto real = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now() - real_start_)
                    .count();
    // In double, so that no speed can overflow the conversion back.
    double run = static_cast<double>(real) * speed_;
    t = run < static_cast<double>(SIM_TIME_END - t) ? t + static_cast<Micros>(run) : SIM_TIME_END;
  }
  return t;
}

void SimClock::move_on(Micros by) {
  if (by <= 0) return;
  offset_ = by < SIM_TIME_END - offset_ ? offset_ + by : SIM_TIME_END;
}

Micros SimClock::now() {
  move_on(POLL_STEP_US);
  return current();
}

LocalTime SimClock::local_time() {
  LocalTime day;
  day.year = start_year_;
  day.month = start_month_;
  day.day = start_day_;
  return add_centiseconds(day, start_of_day_cs_ + current() / 10'000);
}

bool SimClock::wait_until(Micros until, int fd) {
  if (until == FOREVER) return poll_for(FOREVER, fd);
  Micros t = current();
  if (until <= t) return fd >= 0 && poll_for(0, fd);
  if (speed_ > 0) {
    // A long wait at a slow speed is taken an hour of real time at a time,
    // as the real clock does; the caller waits again.
    double real = static_cast<double>(until - t) / speed_;
    bool whole = real <= static_cast<double>(MAX_REAL_WAIT_US);
    PollResult r = poll_wait(whole ? static_cast<Micros>(real) : MAX_REAL_WAIT_US, fd);
    if (r == PollResult::Ready) return true;
    // Only a wait that ran its course may round up to its end; one cut
    // short by a signal leaves the rest of the time still to come.
    t = current();
    if (r == PollResult::TimedOut && whole && t < until) move_on(until - t);
    return false;
  }
  // As fast as possible: a key that is already there ends the wait, else
  // time jumps to its end.
  if (fd >= 0 && poll_for(0, fd)) return true;
  move_on(until - t);
  return false;
}

void SimClock::spin(std::chrono::nanoseconds length) {
  spin_ns_ += length.count();
  move_on(spin_ns_ / 1000);
  spin_ns_ %= 1000;
}

void SimClock::advance(Micros by) { move_on(by); }

}  // namespace zel
