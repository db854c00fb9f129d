#include "platform/speaker.h"

#include "platform/platform.h"

namespace zel {

void BellSpeaker::tone(unsigned) {
  // One bell per tone: a held tone does not ring on and on.
  if (!sounding_) platform().renderer->bell();
  sounding_ = true;
}

void RecordingSpeaker::tone(unsigned hz) {
  Micros t = platform().clock->now();
  if (!tones_.empty() && tones_.back().length < 0) {
    if (tones_.back().hz == hz) return;
    tones_.back().length = t - tones_.back().start;
  }
  tones_.push_back({hz, t, -1});
}

void RecordingSpeaker::silence() {
  if (!tones_.empty() && tones_.back().length < 0)
    tones_.back().length = platform().clock->now() - tones_.back().start;
}

}  // namespace zel
