#include "sim/faults.h"

namespace zel::sim {

namespace {
struct Name {
  FaultKind kind;
  const char* name;
};
constexpr Name NAMES[] = {
    {FaultKind::Unplugged, "unplugged"},       {FaultKind::SwitchedOff, "switched_off"},
    {FaultKind::StuckBusy, "stuck_busy"},      {FaultKind::BrokenFrames, "broken_frames"},
    {FaultKind::FullScale, "full_scale"},      {FaultKind::FanFailed, "fan_failed"},
    {FaultKind::HotAmbient, "hot_ambient"},
};
}  // namespace

bool fault_kind_from_name(const std::string& name, FaultKind& kind) {
  for (const auto& n : NAMES)
    if (name == n.name) {
      kind = n.kind;
      return true;
    }
  return false;
}

const char* fault_kind_name(FaultKind kind) {
  for (const auto& n : NAMES)
    if (n.kind == kind) return n.name;
  return "?";
}

bool FaultSchedule::active(FaultKind kind, Micros now) const {
  for (const auto& f : faults_)
    if (f.kind == kind && now >= f.start && now < f.end) return true;
  return false;
}

double FaultSchedule::ambient(Micros now, double normal) const {
  for (const auto& f : faults_)
    if (f.kind == FaultKind::HotAmbient && now >= f.start && now < f.end) return f.value;
  return normal;
}

Micros FaultSchedule::next_change(Micros after) const {
  Micros next = FOREVER;
  for (const auto& f : faults_) {
    if (f.start > after && f.start < next) next = f.start;
    if (f.end > after && f.end < next) next = f.end;
  }
  return next;
}

}  // namespace zel::sim
