// The simulated unit's side of the line protocol: what the real unit does on
// each line change. Word writes: a request (break) is answered with DSR,
// 16 bits are latched on the falling clock edges, DSR stays up while the
// word is taken and drops when the request ends. A/D frames (no request):
// each falling edge shifts an address bit in and a bit of the previous
// conversion out on RI (inverted: asserted is 0); after the last bit the
// unit raises DSR while it converts, which is over within two line delays.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "platform/clock.h"
#include "platform/line_port.h"

namespace zel::sim {

class LineEngine {
 public:
  struct Hooks {
    // A complete control word arrived.
    std::function<void(std::uint16_t)> word;
    // Convert input 0..15 now: the raw count.
    std::function<int(int input)> convert;
    // Unit behaviour at this moment.
    std::function<bool()> responsive;    // false: unplugged or switched off
    std::function<bool()> stuck_busy;
    std::function<bool()> broken_frames;
    std::function<bool()> powered;
  };

  // How long a conversion keeps DSR up.
  static constexpr Micros CONVERSION_US = 12;

  LineEngine(int ad_bits, Hooks hooks);

  void set_dtr(bool asserted);
  void set_rts(bool asserted);
  void set_break(bool on);
  ModemStatus read_status();
  // A line delay the link did not wait out in real time: conversions are
  // timed on the platform clock plus these.
  void pass_line_time(std::chrono::nanoseconds length) { line_ns_ += length.count(); }

  int ad_bits() const { return ad_bits_; }

 private:
  void set_dsr(bool on);
  void settle();  // ends a conversion whose time is over
  Micros line_now() const;

  int ad_bits_;
  Hooks hooks_;
  bool dtr_ = true, rts_ = false, brk_ = false;
  bool dsr_ = false, dsr_delta_ = false, ri_ = false;
  // word reception
  bool receiving_ = false;
  int word_bits_ = 0;
  std::uint16_t word_ = 0;
  // A/D frames
  int frame_bit_ = 0;
  int address_ = 0;
  int last_result_ = 0;  // shifted out by the next frame
  bool converting_ = false;
  Micros convert_end_ = 0;
  std::int64_t line_ns_ = 0;
  bool stuck_ = false;  // DSR is held by a stuck-busy fault
};

}  // namespace zel::sim
