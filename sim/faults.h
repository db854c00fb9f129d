// Faults the simulated unit can show on demand, each from a start to an end
// of simulated time.
#pragma once

#include <string>
#include <vector>

#include "platform/clock.h"

namespace zel::sim {

enum class FaultKind {
  Unplugged,    // the port answers, the unit does not
  SwitchedOff,  // no power: nothing answers, CTS down
  StuckBusy,    // DSR held asserted
  BrokenFrames, // DSR flickers in the middle of every A/D frame
  FullScale,    // every conversion at full scale
  FanFailed,    // the fan bit is obeyed but nothing cools
  HotAmbient,   // the air around the unit is hot
};

struct Fault {
  FaultKind kind;
  Micros start = 0;
  Micros end = FOREVER;
  double value = 0;  // HotAmbient: the temperature in degrees Celsius
};

// Name as written in a scenario ("unplugged", "switched_off", ...).
bool fault_kind_from_name(const std::string& name, FaultKind& kind);
const char* fault_kind_name(FaultKind kind);

class FaultSchedule {
 public:
  void add(const Fault& f) { faults_.push_back(f); }
  bool active(FaultKind kind, Micros now) const;
  // The HotAmbient temperature at `now`, or `normal` when none is active.
  double ambient(Micros now, double normal) const;
  // The first start or end of any fault after `after`; FOREVER when none.
  Micros next_change(Micros after) const;
  const std::vector<Fault>& all() const { return faults_; }

 private:
  std::vector<Fault> faults_;
};

}  // namespace zel::sim
