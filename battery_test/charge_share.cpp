#include "battery_test/charge_share.h"

#include <algorithm>

namespace zel {

namespace {

unsigned source_units(const ChargeLoadInterface& unit) {
  return unit.ISource == static_cast<unsigned>(-1) ? FULL_CHARGE : unit.ISource;
}

// Whether channel ch's charger is on in the tick of pattern value s, as the
// sharing tick decides it.
bool on_in_tick(unsigned source, int ch, unsigned code, unsigned s) {
  unsigned t = s * 1000u;
  if (ch == 1) t = source - t + 1;
  return code >= t;
}

unsigned code_for_ma(const ChargeLoadInterface& unit, int ch, unsigned ma) {
  ma = normalise_current_code(ma);
  if (ma == 0 || ma == FULL_CHARGE || ma >= HIGH_CHG_CURRENT) return ma;
  float share = std::min(static_cast<float>(ma) / unit.cal.measured.isource[ch], 1.0f);
  return static_cast<unsigned>(share * FULL_CHARGE);
}

}  // namespace

int share_ticks(const ChargeLoadInterface& unit, int ch, unsigned code) {
  const unsigned source = source_units(unit);
  const unsigned n = source / 1000u;
  int ticks = 0;
  for (unsigned s = 1; s <= n; ++s)
    if (on_in_tick(source, ch, code, s)) ++ticks;
  return ticks;
}

float received_charge_ma(const ChargeLoadInterface& unit, int ch) {
  if (unit.high_current_index[ch] >= 0) return unit.charge_setting(ch, ChargeQuery::MeasuredMa);
  const unsigned source = source_units(unit);
  const unsigned n = source / 1000u;
  if (n == 0 || unit.charge_code[ch] == 0) return 0;
  double share = 0;
  for (unsigned s = 1; s <= n; ++s) {
    bool mine = on_in_tick(source, ch, unit.charge_code[ch], s);
    if (!mine) continue;
    // A partner that serves a high-current charge draws nothing from the source.
    int other = 1 - ch;
    bool theirs = unit.high_current_index[ch] < 0 && unit.high_current_index[other] < 0 &&
                  on_in_tick(source, other, unit.charge_code[other], s);
    share += theirs ? 0.5 : 1.0;
  }
  return static_cast<float>(unit.cal.measured.isource[ch] * share / n);
}

bool charge_gets_no_share(const ChargeLoadInterface& unit, int ch, unsigned ma) {
  unsigned code = code_for_ma(unit, ch, ma);
  if (code == 0 || code >= FULL_CHARGE) return false;
  return share_ticks(unit, ch, code) == 0;
}

}  // namespace zel
