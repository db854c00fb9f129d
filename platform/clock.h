// The one source of time for the whole program: monotonic time, the time of
// day, and waiting. The real clock follows the system; the simulated clock
// runs N times faster than real time, or jumps straight to whatever is
// waited for, so that tests of many hours take seconds.
//
// Simulated time moves only by what the program waits for (and by its line
// delays and polls), never by the real time its work takes: a test steps
// through the same seconds at every speed. A speed only paces the waits
// against real time; where the machine cannot keep up, the clock runs
// slower than asked rather than skip a second.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zel {

using Micros = std::int64_t;

constexpr Micros MICROS_PER_SECOND = 1'000'000;
// A wait without an end: only the fd (or a signal) ends it, and simulated
// time does not move while it lasts.
constexpr Micros FOREVER = INT64_MAX;
// The longest duration a key script or a scenario can name (about 31,700
// years): any two of them still add up without overflow.
constexpr Micros MAX_DURATION = 1'000'000'000'000'000'000;
// Simulated time stops here (about 126,000 years), whatever the speed or the
// jumps: every sum and tick computation on times stays within Micros.
constexpr Micros SIM_TIME_END = 4'000'000'000'000'000'000;

// The PC timer's counter 0 reloads twice per 65536 input clocks of
// 1.19318 MHz (it counts down by two in square-wave mode): 27.4625 ms.
// Tick k begins at k * TIMER_TICK_HALF_US / 2 microseconds.
constexpr Micros TIMER_TICK_HALF_US = 54925;
constexpr Micros tick_index(Micros t) { return t * 2 / TIMER_TICK_HALF_US; }
constexpr Micros tick_start(Micros k) { return (k * TIMER_TICK_HALF_US + 1) / 2; }

struct LocalTime {
  int year = 1980;
  int month = 1;   // 1..12
  int day = 1;     // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int centisecond = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;

  // Monotonic microseconds since the clock was made. Under the simulated
  // clock every call moves time on a little, so that every polling loop ends.
  virtual Micros now() = 0;
  // The same without moving simulated time on: for the simulated unit,
  // which must not disturb the time it keeps.
  virtual Micros peek() { return now(); }

  // The date and time of day, only for what is shown or written as a time.
  virtual LocalTime local_time() = 0;

  // Sleeps until monotonic time `until`, or until `fd` (when >= 0) becomes
  // readable, or a signal arrives. Returns true when fd is readable.
  // Never spins.
  virtual bool wait_until(Micros until, int fd) = 0;

  // The one busy wait of the program: the line delay of the serial link.
  // The simulated clock moves on by the nominal length instead.
  virtual void spin(std::chrono::nanoseconds length) = 0;

  virtual bool simulated() const = 0;

  // Monotonic real microseconds, whatever the clock's speed: for waits meant
  // for a person, who reads at the pace of real time.
  virtual Micros real_now() = 0;
  // About how long, in real time, a wait until `until` would last.
  virtual Micros real_length(Micros until) = 0;
  // How often a clock that runs faster than real time had to slow down,
  // because the program fell behind it.
  virtual std::uint64_t slowdowns() const { return 0; }
};

class RealClock final : public Clock {
 public:
  RealClock();
  Micros now() override;
  LocalTime local_time() override;
  bool wait_until(Micros until, int fd) override;
  void spin(std::chrono::nanoseconds length) override;
  bool simulated() const override { return false; }
  Micros real_now() override { return now(); }
  Micros real_length(Micros until) override;

 private:
  std::chrono::steady_clock::time_point start_;
};

class SimClock final : public Clock {
 public:
  // speed 0 means "as fast as possible": every wait jumps to its end. Any
  // speed is safe; the command line allows 0.001 to 1e6.
  // `start_of_day` is the local time at simulated time 0; by default the
  // real local time when the clock is made.
  explicit SimClock(double speed = 0.0);
  SimClock(double speed, const LocalTime& start_of_day);

  Micros now() override;
  Micros peek() override { return sim_; }
  LocalTime local_time() override;
  bool wait_until(Micros until, int fd) override;
  void spin(std::chrono::nanoseconds length) override;
  bool simulated() const override { return true; }
  Micros real_now() override;
  Micros real_length(Micros until) override;

  // Moves simulated time on (tests, and the simulated unit's own delays).
  void advance(Micros by);
  double speed() const { return speed_; }
  // From now on N times real time (0: as fast as possible).
  void set_speed(double speed);

  // The real time the clock keeps pace with (tests: a real time that can
  // be moved on); by default the system's monotonic time.
  void set_real_time(std::function<Micros()> source);

  // How often the clock had to slow down because the program fell behind
  // its speed by more than MAX_LAG_US of real time.
  std::uint64_t slowdowns() const override { return slowdowns_; }

  // How far each reading of the time moves it on.
  static constexpr Micros POLL_STEP_US = 10;
  // Behind its pace by up to this much real time, the clock catches up
  // (its waits end at once); further behind, it slows down instead.
  static constexpr Micros MAX_LAG_US = 100'000;
  // Ahead of its pace by less than this, a wait does not sleep: at a high
  // speed the program sleeps now and then for a while, not at every tick.
  static constexpr Micros MIN_SLEEP_US = 1'000;

 private:
  void move_on(Micros by);  // sim_ forward, held at SIM_TIME_END
  void move_to(Micros t);   // sim_ forward to t
  // The real time at which simulated time t is due, and the simulated time
  // due at real time r, by the pace in force.
  double real_of(Micros t) const;
  Micros sim_of(Micros r) const;
  // Forgets a lag of more than MAX_LAG_US: the clock slows down.
  void keep_pace(Micros real);

  double speed_;
  std::function<Micros()> real_time_;
  Micros sim_ = 0;
  // The pace: simulated time anchor_sim_ is due at real time anchor_real_.
  Micros anchor_sim_ = 0;
  Micros anchor_real_ = 0;
  std::uint64_t slowdowns_ = 0;
  std::int64_t spin_ns_ = 0;   // sub-microsecond remainder of spins
  std::int64_t start_of_day_cs_ = 0;  // centiseconds since the epoch day
  int start_year_ = 1980, start_month_ = 1, start_day_ = 1;
};

// "12", "1.5s", "250ms", "2m", "3h" as microseconds (seconds when no unit is
// given); false when malformed, negative or longer than MAX_DURATION.
bool parse_duration(const std::string& text, Micros& out);

// Local time of day plus a number of simulated centiseconds, with the date
// rolled on; shared by the simulated clock and its tests.
LocalTime add_centiseconds(const LocalTime& t, std::int64_t cs);

}  // namespace zel
