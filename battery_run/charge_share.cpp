#include "battery_run/charge_share.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

unsigned source_units(const ChargeLoadInterface& unit) {
  return unit.ISource == static_cast<unsigned>(-1) ? FULL_CHARGE : unit.ISource;
}

unsigned pattern_length(const ChargeLoadInterface& unit) { return source_units(unit) / 1000u; }

// Whether channel ch's charger is on in the tick of pattern value s, as the
// sharing tick decides it.
bool on_in_tick(unsigned source, int ch, unsigned code, unsigned s) {
  unsigned t = s * 1000u;
  if (ch == 1) t = source - t + 1;
  return code >= t;
}

float isource_of(const ChargeLoadInterface& unit, int ch, bool ideal) {
  return ideal ? unit.cal.ideal.isource[static_cast<std::size_t>(ch)]
               : unit.cal.measured.isource[static_cast<std::size_t>(ch)];
}

// Received mA with channel ch at `code` and the partner as it is.
float received_at(const ChargeLoadInterface& unit, int ch, unsigned code) {
  const unsigned source = source_units(unit);
  const unsigned n = pattern_length(unit);
  if (n == 0 || code == 0) return 0;
  const int other = 1 - ch;
  double share = 0;
  for (unsigned s = 1; s <= n; ++s) {
    if (!on_in_tick(source, ch, code, s)) continue;
    // A partner that serves a high-current charge draws nothing from the source.
    bool theirs = unit.high_current_index[static_cast<std::size_t>(other)] < 0 &&
                  on_in_tick(source, other, unit.charge_code[static_cast<std::size_t>(other)], s);
    share += theirs ? 0.5 : 1.0;
  }
  return static_cast<float>(unit.cal.measured.isource[static_cast<std::size_t>(ch)] * share / n);
}

// The code of k whole ticks, the same on either channel.
std::uint16_t code_of_ticks(int k) { return static_cast<std::uint16_t>(k * 1000); }

}  // namespace

int share_ticks(const ChargeLoadInterface& unit, int ch, unsigned code) {
  const unsigned source = source_units(unit);
  int ticks = 0;
  for (unsigned s = 1; s <= pattern_length(unit); ++s)
    if (on_in_tick(source, ch, code, s)) ++ticks;
  return ticks;
}

float received_charge_ma(const ChargeLoadInterface& unit, int ch, double ticks) {
  const std::size_t c = static_cast<std::size_t>(ch);
  if (unit.high_current_index[c] >= 0) return unit.charge_setting(ch, ChargeQuery::MeasuredMa);
  if (ticks <= 0) return received_at(unit, ch, unit.charge_code[c]);
  const int k = static_cast<int>(std::floor(ticks));
  const double frac = ticks - k;
  const float lo = received_at(unit, ch, code_of_ticks(k));
  const float hi = received_at(unit, ch, code_of_ticks(k + 1));
  return static_cast<float>(lo + frac * (hi - lo));
}

bool charge_gets_no_share(const ChargeLoadInterface& unit, int ch, unsigned ma) {
  ma = normalise_current_code(ma);
  if (ma == 0 || ma == FULL_CHARGE || ma >= HIGH_CHG_CURRENT) return false;
  float share = std::min(static_cast<float>(ma) / isource_of(unit, ch, false), 1.0f);
  unsigned code = static_cast<unsigned>(share * FULL_CHARGE);
  if (code >= FULL_CHARGE) return false;
  return share_ticks(unit, ch, code) == 0;
}

int set_dithered_charge(BatteryTest& t, int ch, ChargeBy kind, unsigned value) {
  Analyzer& a = t.unit_analyzer();
  ChargeDither& d = t.charge_dither[static_cast<std::size_t>(ch)];
  d = ChargeDither{};
  value = normalise_current_code(value);
  int r = a.set_charge(ch, kind, value);
  const bool by_ma = kind == ChargeBy::IdealMa || kind == ChargeBy::MeasuredMa;
  const std::uint16_t code = a.charge_code[static_cast<std::size_t>(ch)];
  if (!by_ma || code == 0 || code >= FULL_CHARGE || value >= FULL_CHARGE ||
      a.high_current_index[static_cast<std::size_t>(ch)] >= 0)
    return r;
  const double n = pattern_length(a);
  const double ticks =
      std::min(static_cast<double>(value) / isource_of(a, ch, kind == ChargeBy::IdealMa), 1.0) * n;
  const int k = static_cast<int>(std::floor(ticks));
  // A current on a step needs no dither; a code of whole thousands gives
  // the same step on either channel.
  if (ticks - k < 1e-6) {
    a.share_charger(ch, code_of_ticks(k));
    return r;
  }
  d.ticks = ticks;
  d.code = code_of_ticks(ticks - k >= 0.5 ? k + 1 : k);
  a.share_charger(ch, d.code);
  return r;
}

float dithered_charge_setting(const BatteryTest& t, int ch, ChargeQuery kind) {
  const Analyzer& a = *t.analyzer;
  const ChargeDither& d = t.charge_dither[static_cast<std::size_t>(ch)];
  if (d.ticks > 0 && d.code == a.charge_code[static_cast<std::size_t>(ch)] &&
      (kind == ChargeQuery::IdealMa || kind == ChargeQuery::MeasuredMa))
    return static_cast<float>(isource_of(a, ch, kind == ChargeQuery::IdealMa) * d.ticks /
                              pattern_length(a));
  return a.charge_setting(ch, kind);
}

void dither_charge(BatteryTest& t, int ch, std::uint32_t dt) {
  Analyzer& a = t.unit_analyzer();
  ChargeDither& d = t.charge_dither[static_cast<std::size_t>(ch)];
  if (d.ticks <= 0) return;
  // Someone else set the charge: the dither is over.
  if (a.charge_code[static_cast<std::size_t>(ch)] != d.code) {
    d = ChargeDither{};
    return;
  }
  d.error += (d.ticks - d.code / 1000.0) * dt;
  const int k = static_cast<int>(std::floor(d.ticks));
  d.code = code_of_ticks(d.error > 0 ? k + 1 : k);
  a.share_charger(ch, d.code);
}

}  // namespace zel
