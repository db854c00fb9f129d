#include "sim/line_engine.h"

#include "platform/platform.h"

namespace zel::sim {

LineEngine::LineEngine(int ad_bits, Hooks hooks) : ad_bits_(ad_bits), hooks_(std::move(hooks)) {}

Micros LineEngine::line_now() const { return sys_clock().peek() + line_ns_ / 1000; }

void LineEngine::set_dsr(bool on) {
  if (dsr_ != on) {
    dsr_ = on;
    dsr_delta_ = true;
  }
}

void LineEngine::settle() {
  if (converting_ && line_now() >= convert_end_) {
    converting_ = false;
    set_dsr(false);
  }
}

void LineEngine::set_break(bool on) {
  if (on == brk_) return;
  brk_ = on;
  settle();
  if (!hooks_.responsive()) return;
  if (on) {
    // A request while converting is answered once the conversion is over;
    // the program waits for an idle unit before it asks, so start at once.
    converting_ = false;
    receiving_ = true;
    word_bits_ = 0;
    word_ = 0;
    frame_bit_ = 0;
    set_dsr(true);
  } else {
    receiving_ = false;
    if (!hooks_.stuck_busy()) set_dsr(false);
  }
}

void LineEngine::set_rts(bool asserted) { rts_ = asserted; }

void LineEngine::set_dtr(bool asserted) {
  if (asserted == dtr_) return;
  dtr_ = asserted;
  if (!hooks_.responsive()) return;
  const bool data_one = !rts_;  // RTS deasserted stands for a 1
  if (!asserted) {
    // Falling edge: latch.
    if (receiving_) {
      if (word_bits_ < 16) {
        word_ = static_cast<std::uint16_t>((word_ << 1) | (data_one ? 1 : 0));
        if (++word_bits_ == 16) hooks_.word(word_);
      }
      return;
    }
    settle();
    if (frame_bit_ < 4) address_ = (address_ << 1) | (data_one ? 1 : 0);
    int bit = (last_result_ >> (ad_bits_ - 1 - frame_bit_)) & 1;
    ri_ = bit == 0;
    ++frame_bit_;
    if (hooks_.broken_frames() && frame_bit_ == 3) {
      // A glitch: DSR flickers in the middle of the frame, which is lost.
      set_dsr(true);
      converting_ = true;
      convert_end_ = line_now() + CONVERSION_US;
      frame_bit_ = 0;
      address_ = 0;
    }
    return;
  }
  // Rising edge: the end of an A/D frame starts the next conversion.
  if (!receiving_ && frame_bit_ >= ad_bits_) {
    last_result_ = hooks_.convert(address_ & 0x0F) & ((1 << ad_bits_) - 1);
    frame_bit_ = 0;
    address_ = 0;
    set_dsr(true);
    converting_ = true;
    convert_end_ = line_now() + CONVERSION_US;
  }
}

ModemStatus LineEngine::read_status() {
  settle();
  ModemStatus s;
  bool responsive = hooks_.responsive();
  s.cts = responsive && hooks_.powered();
  if (responsive && hooks_.stuck_busy()) {
    set_dsr(true);
    stuck_ = true;
  } else if (stuck_) {
    // The fault is over: the unit lets DSR go again.
    stuck_ = false;
    if (!converting_ && !receiving_) set_dsr(false);
  }
  s.dsr = responsive && dsr_;
  s.ri = responsive && ri_;
  s.dsr_changed = responsive && dsr_delta_;
  dsr_delta_ = false;
  return s;
}

}  // namespace zel::sim
