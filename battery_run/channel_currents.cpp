// A position's load and charge. A combined position is two unit channels
// wired in parallel to one pack: every current it is given is split over
// both, and every current it reports is their sum.
#include <algorithm>
#include <cmath>

#include "battery_run/channel_engine.h"
#include "battery_run/charge_share.h"

namespace zel {

namespace {

unsigned largest_load(const Analyzer& a, int ch) {
  return a.cal.measured.max_load_current[static_cast<std::size_t>(ch)];
}

}  // namespace

int set_channel_load(BatteryTest& t, int p, LoadBy kind, unsigned ma) {
  Analyzer& a = t.unit_analyzer();
  const ActiveChannel& A = t.position(p);
  const int c = A.channel, m = A.combined;
  if (kind == LoadBy::Index) {
    // A load index names one step of one channel's table: both channels of
    // a pair take the same step.
    int r = a.set_load(c, kind, ma);
    if (m != NEITHER) r = a.set_load(m, kind, ma);
    return r;
  }
  if (m == NEITHER) return a.set_load(c, kind, std::min(ma, largest_load(a, c)));
  int r = a.set_load(c, kind, std::min(ma / 2, largest_load(a, c)));
  float got = a.load_setting(c, LoadQuery::IdealMa);
  unsigned rest = ma > got ? static_cast<unsigned>(ma - got) : 0u;
  int r2 = a.set_load(m, kind, std::min(rest, largest_load(a, m)));
  return r != 0 ? r : r2;
}

float channel_load(const BatteryTest& t, int p, LoadQuery kind) {
  // The kinds asked for are settings: no word goes to the unit.
  Analyzer& a = *t.analyzer;
  const ActiveChannel& A = t.position(p);
  float v = a.load_setting(A.channel, kind);
  if (A.combined != NEITHER) v += a.load_setting(A.combined, kind);
  return v;
}

int set_channel_charge(BatteryTest& t, int p, ChargeBy kind, unsigned value) {
  const ActiveChannel& A = t.position(p);
  const int c = A.channel, m = A.combined;
  value = normalise_current_code(value);
  if (m == NEITHER) {
    // With a high-current charge in the test, "off" keeps the partner's
    // circuit in its high-current setting 0.
    if (t.high_current && value == 0) value = HIGH_CHG_CURRENT;
    return set_dithered_charge(t, c, kind, value);
  }
  if (value == FULL_CHARGE) {
    int r = set_dithered_charge(t, c, kind, value);
    int r2 = set_dithered_charge(t, m, kind, value);
    return r != 0 ? r : r2;
  }
  int r = set_dithered_charge(t, c, kind, value / 2);
  ChargeQuery back = kind == ChargeBy::Code      ? ChargeQuery::Code
                     : kind == ChargeBy::IdealMa ? ChargeQuery::IdealMa
                                                 : ChargeQuery::MeasuredMa;
  float got = dithered_charge_setting(t, c, back);
  unsigned rest = value > got ? static_cast<unsigned>(std::lround(value - got)) : 0u;
  int r2 = set_dithered_charge(t, m, kind, rest);
  return r != 0 ? r : r2;
}

float channel_charge(const BatteryTest& t, int p, ChargeQuery kind) {
  const ActiveChannel& A = t.position(p);
  float v = dithered_charge_setting(t, A.channel, kind);
  if (A.combined == NEITHER || std::lround(v) == FULL_CHARGE) return v;
  return v + dithered_charge_setting(t, A.combined, kind);
}

}  // namespace zel
