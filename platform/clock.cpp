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

// Waits for at most `micros` of real time on fd (or on nothing), to the
// microsecond: a fast simulated clock paces waits shorter than a
// millisecond.
PollResult poll_wait(Micros micros, int fd) {
  if (micros < 0) micros = 0;
  timespec timeout{};
  if (micros != FOREVER) {
    const Micros m = std::min(micros, MAX_REAL_WAIT_US);
    timeout.tv_sec = static_cast<time_t>(m / MICROS_PER_SECOND);
    timeout.tv_nsec = static_cast<long>(m % MICROS_PER_SECOND * 1000);
  }
  // The signal's wake-up first: a signal that came just before the wait
  // began ends it as one that comes during it does.
  pollfd p[2] = {{signal_wake_fd(), POLLIN, 0}, {fd, POLLIN, 0}};
  int n = ppoll(p, 2, micros == FOREVER ? nullptr : &timeout, nullptr);
  if (n < 0 || (p[0].revents & POLLIN)) return PollResult::Interrupted;
  if (n > 0 && fd >= 0 && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) return PollResult::Ready;
  return PollResult::TimedOut;
}

Micros steady_micros(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - since)
      .count();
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

Micros RealClock::now() { return steady_micros(start_); }

LocalTime RealClock::local_time() { return system_local_time(); }

bool RealClock::wait_until(Micros until, int fd) {
  return poll_for(until == FOREVER ? FOREVER : until - now(), fd);
}

void RealClock::spin(std::chrono::nanoseconds length) {
  auto end = std::chrono::steady_clock::now() + length;
  while (std::chrono::steady_clock::now() < end) {
  }
}

Micros RealClock::real_length(Micros until) {
  return until == FOREVER ? FOREVER : std::max<Micros>(0, until - now());
}

// --- simulated clock ------------------------------------------------------

SimClock::SimClock(double speed) : SimClock(speed, system_local_time()) {}

SimClock::SimClock(double speed, const LocalTime& start_of_day) : speed_(speed < 0 ? 0 : speed) {
  const auto start = std::chrono::steady_clock::now();
  real_time_ = [start] { return steady_micros(start); };
  start_year_ = start_of_day.year;
  start_month_ = start_of_day.month;
  start_day_ = start_of_day.day;
  start_of_day_cs_ = ((start_of_day.hour * 60LL + start_of_day.minute) * 60 +
                      start_of_day.second) * 100 + start_of_day.centisecond;
}

void SimClock::set_real_time(std::function<Micros()> source) {
  real_time_ = std::move(source);
  anchor_sim_ = sim_;
  anchor_real_ = real_time_();
}

Micros SimClock::real_now() { return real_time_(); }

void SimClock::set_speed(double speed) {
  speed_ = speed < 0 ? 0 : speed;
  anchor_sim_ = sim_;
  anchor_real_ = real_time_();
}

void SimClock::move_on(Micros by) {
  if (by <= 0) return;
  sim_ = by < SIM_TIME_END - sim_ ? sim_ + by : SIM_TIME_END;
}

void SimClock::move_to(Micros t) { move_on(t - sim_); }

double SimClock::real_of(Micros t) const {
  return static_cast<double>(anchor_real_) + static_cast<double>(t - anchor_sim_) / speed_;
}

Micros SimClock::sim_of(Micros r) const {
  // In double, so that no speed can overflow the conversion back.
  const double t = static_cast<double>(anchor_sim_) + static_cast<double>(r - anchor_real_) * speed_;
  if (!(t < static_cast<double>(SIM_TIME_END))) return SIM_TIME_END;
  return t > 0 ? static_cast<Micros>(t) : 0;
}

void SimClock::keep_pace(Micros real) {
  if (speed_ <= 0 || !(static_cast<double>(real) - real_of(sim_) > static_cast<double>(MAX_LAG_US))) return;
  // Too far behind to catch up: what is late stays late, and the clock
  // goes on at its speed from here.
  anchor_sim_ = sim_;
  anchor_real_ = real;
  ++slowdowns_;
}

Micros SimClock::now() {
  move_on(POLL_STEP_US);
  return sim_;
}

LocalTime SimClock::local_time() {
  LocalTime day;
  day.year = start_year_;
  day.month = start_month_;
  day.day = start_day_;
  return add_centiseconds(day, start_of_day_cs_ + sim_ / 10'000);
}

bool SimClock::wait_until(Micros until, int fd) {
  if (until == FOREVER) {
    // A wait for a key alone: at a speed, simulated time follows the real
    // time it lasts, as it would on the real clock.
    if (speed_ > 0) keep_pace(real_now());
    const bool ready = poll_for(FOREVER, fd);
    if (speed_ > 0) move_to(sim_of(real_now()));
    return ready;
  }
  if (until <= sim_) return fd >= 0 && poll_for(0, fd);
  if (speed_ > 0) {
    const Micros real = real_now();
    keep_pace(real);
    const double left = real_of(until) - static_cast<double>(real);
    if (left >= static_cast<double>(MIN_SLEEP_US)) {
      // A long wait at a slow speed is taken an hour of real time at a
      // time, as the real clock does; the caller waits again.
      const bool whole = left <= static_cast<double>(MAX_REAL_WAIT_US);
      const PollResult r = poll_wait(whole ? static_cast<Micros>(left) : MAX_REAL_WAIT_US, fd);
      if (r == PollResult::TimedOut && whole) {
        move_to(until);
        return false;
      }
      // A key, a signal, or an hour of a longer wait: the time that really
      // passed, and never beyond the end.
      move_to(std::min(until, sim_of(real_now())));
      return r == PollResult::Ready;
    }
    // Due already (the program is behind its pace) or nearly: no sleep.
  }
  // A key that is already there ends the wait, else time jumps to its end.
  if (fd >= 0 && poll_for(0, fd)) return true;
  move_to(until);
  return false;
}

Micros SimClock::real_length(Micros until) {
  if (until == FOREVER) return FOREVER;
  if (until <= sim_ || speed_ <= 0) return 0;
  const double left = real_of(until) - static_cast<double>(real_now());
  if (!(left > 0)) return 0;
  return left < static_cast<double>(MAX_REAL_WAIT_US) ? static_cast<Micros>(left) : MAX_REAL_WAIT_US;
}

void SimClock::spin(std::chrono::nanoseconds length) {
  spin_ns_ += length.count();
  move_on(spin_ns_ / 1000);
  spin_ns_ %= 1000;
}

void SimClock::advance(Micros by) { move_on(by); }

}  // namespace zel
