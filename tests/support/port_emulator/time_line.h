// The emulated port's time, which is also the program's: on the virtual
// time line every reading of the clock moves it on a little and every wait
// jumps to its end at once, so that a run is fast and repeats exactly; on
// the real one it is the system's monotonic clock.
#pragma once

#include <cstdint>
#include <ctime>

namespace zel::emu {

class TimeLine {
 public:
  // Each reading of a clock by the program moves virtual time on this much:
  // a busy wait ends, and no two readings are the same.
  static constexpr std::int64_t READING_NS = 1000;

  void start(bool virtual_clock);
  bool is_virtual() const { return virtual_; }

  // Nanoseconds since the start, without moving time on.
  std::int64_t now_ns() const;
  // A reading by the program: the time, then a step on.
  std::int64_t read_ns();
  void advance(std::int64_t ns);

  // The clocks as the program sees them.
  timespec monotonic(std::int64_t ns) const;
  timespec realtime(std::int64_t ns) const;

 private:
  bool virtual_ = false;
  std::int64_t virtual_ns_ = 0;
  std::int64_t mono_start_ns_ = 0;  // the real clocks at the start
  std::int64_t real_start_ns_ = 0;
};

TimeLine& time_line();

}  // namespace zel::emu
