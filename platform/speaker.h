// The PC speaker: a tone until silenced. On a terminal a tone rings the
// bell; the recording speaker lets tests check which alarms sounded and for
// how long.
#pragma once

#include <vector>

#include "platform/clock.h"

namespace zel {

class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void tone(unsigned hz) = 0;
  virtual void silence() = 0;
};

class BellSpeaker final : public Speaker {
 public:
  void tone(unsigned hz) override;
  void silence() override { sounding_ = false; }

 private:
  bool sounding_ = false;
};

class RecordingSpeaker final : public Speaker {
 public:
  struct Tone {
    unsigned hz;
    Micros start;
    Micros length;  // -1 while still sounding
  };
  void tone(unsigned hz) override;
  void silence() override;
  const std::vector<Tone>& tones() const { return tones_; }
  void clear() { tones_.clear(); }

 private:
  std::vector<Tone> tones_;
};

}  // namespace zel
