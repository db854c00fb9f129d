#include "sim/simulated_unit.h"

#include "platform/platform.h"

namespace zel::sim {

SimulatedUnit::SimulatedUnit(int ad_bits) : engine_(ad_bits, hooks()) { raw_.fill(-1); }

SimulatedUnit::~SimulatedUnit() = default;

LineEngine::Hooks SimulatedUnit::hooks() {
  LineEngine::Hooks h;
  h.word = [this](std::uint16_t w) {
    word_ = w;
    // The oldest half goes once the history is full twice over: a word
    // costs the same however long the unit has run.
    if (words_.size() >= 2 * WORD_HISTORY) words_.erase(words_.begin(), words_.begin() + WORD_HISTORY);
    words_.push_back(w);
    ++word_count_;
    if (model_) model_->set_word(w, sys_clock().peek());
    if (word_listener_) word_listener_(w);
  };
  h.convert = [this](int input) { return convert(input); };
  h.responsive = [this] {
    Micros t = sys_clock().peek();
    return !faults_.active(FaultKind::Unplugged, t) && !faults_.active(FaultKind::SwitchedOff, t);
  };
  h.stuck_busy = [this] { return faults_.active(FaultKind::StuckBusy, sys_clock().peek()); };
  h.broken_frames = [this] { return faults_.active(FaultKind::BrokenFrames, sys_clock().peek()); };
  h.powered = [] { return true; };
  return h;
}

int SimulatedUnit::convert(int input) {
  ++conversions_;
  const int full = (1 << engine_.ad_bits()) - 1;
  if (faults_.active(FaultKind::FullScale, sys_clock().peek())) return full;
  if (raw_[input] >= 0) return raw_[input];
  if (converter_) return converter_(input, word_);
  if (model_) return model_->convert(input, sys_clock().peek());
  return 0;
}

bool SimulatedUnit::take_line_delay(std::chrono::nanoseconds length) {
  if (sys_clock().simulated()) return false;
  engine_.pass_line_time(length);
  return true;
}

void SimulatedUnit::attach_model(std::unique_ptr<UnitModel> model) {
  model_ = std::move(model);
  if (model_) model_->set_word(word_, sys_clock().peek());
}

}  // namespace zel::sim
