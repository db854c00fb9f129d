/*
 * Turns load and charge requests, given in mA or as codes, into load indexes and charger switching
 * for two channels. set_charge carries out off, full on and high-current charging at once, while a
 * fractional code is merely stored. Repeated share_charger calls with NEITHER then step a pattern
 * that switches each charger according to its stored code. That step needs ISource, which a charge
 * of 0 fills in, so one must follow reset_sharing before the pattern runs.
 */
#include "measure/charge_load.h"

#include <cmath>
#include <cstdlib>

#include "link/channels.h"
#include "link/control_word.h"
#include "link/line_protocol.h"
#include "platform/exit.h"

namespace zel {

void ChargeLoadInterface::reset_sharing() {
  ISource = static_cast<unsigned>(-1);
  share_counter = 0;
}

// Yields runs of five that climb from 1, alternating with runs that fall from n. With n = 64,
// calls 1 to 5 give 1 to 5, calls 6 to 10 give 64 to 60 and call 11 gives 6; 64 calls give each
// value once. n is a divisor and must not be zero.
int ChargeLoadInterface::next_share_value(int n) {
  share_counter = static_cast<std::int16_t>((share_counter % n) + 1);
  int c = share_counter - 1;
  int q = c / 5;
  if (q % 2 == 1) return n + ((q + 1) / 2) * 5 - share_counter + 1;
  return share_counter - (q / 2) * 5;
}

ChargeLoadInterface::ChargeLoadInterface(const PortRequest& request) : AdInterface(request) {
  reset_charge_state();
}

void ChargeLoadInterface::reset_charge_state() {
  charge_code = {0, 0};
  high_current_index = {-1, -1};
}

std::uint16_t ChargeLoadInterface::nearest_load_current(int chan, unsigned request) const {
  ZEL_ASSERT(chan >= CHAN1 && chan < NUM_CHAN, "CHG_LOAD");
  const auto& table = cal.ideal.load[chan];
  const float cap = cal.measured.max_load_current[chan];
  const float r = static_cast<float>(request);
  int j = 0;
  while (j < NUM_LOAD && r > table[j] && table[j] < cap) ++j;
  // A request between the first two entries rounds up to the second, not to the nearer one.
  if (j <= 1) return static_cast<std::uint16_t>(table[j]);
  if (j == NUM_LOAD) return static_cast<std::uint16_t>(cap);
  float below = table[j - 1], above = table[j];
  return static_cast<std::uint16_t>(r - below < above - r ? below : above);
}

// The match is exact, so pass a current taken from the table; -1 means no entry equals it.
int ChargeLoadInterface::load_index_of(int ch, unsigned current) const {
  for (int j = 0; j < NUM_LOAD; ++j)
    if (cal.ideal.load[ch][j] == static_cast<float>(current)) return j;
  return -1;
}

int ChargeLoadInterface::set_load(int ch, LoadBy kind, unsigned value) {
  if (kind == LoadBy::Current) {
    int index = load_index_of(ch, nearest_load_current(ch, value));
    if (index < 0) {
      // The cap itself is no table entry: take the entry nearest to the
      // request that the channel can carry.
      float best = -1;
      for (int j = 0; j < NUM_LOAD; ++j) {
        float e = cal.ideal.load[ch][j];
        if (e > cal.measured.max_load_current[ch]) continue;
        if (index < 0 || std::fabs(e - static_cast<float>(value)) < best) {
          index = j;
          best = std::fabs(e - static_cast<float>(value));
        }
      }
    }
    // Reached when every entry exceeds the channel's cap.
    if (index < 0) index = 0;
    return set_load(ch, LoadBy::Index, static_cast<unsigned>(index));
  }
  if (kind != LoadBy::Index) {
    ZEL_ASSERT(0, "CHG_LOAD");
    return 0;
  }
  set_active(ch, value != 0 ? SwitchOp::Set : SwitchOp::Clear);
  return set_load_index(ch, static_cast<int>(value));
}

float ChargeLoadInterface::load_setting(int ch, LoadQuery kind) {
  int index = load_index(ch);
  switch (kind) {
    case LoadQuery::Index:
      return static_cast<float>(index);
    case LoadQuery::IdealMa:
      return cal.ideal.load[ch][index];
    case LoadQuery::MeasuredMa:
      return cal.measured.load[ch][index];
    case LoadQuery::BatteryCurrent:
      return convert_reading(read_raw(AD_BATTERY_CURRENT[ch]), AD_BATTERY_CURRENT[ch]);
    default:
      ZEL_ASSERT(0, "CHG_LOAD");
      return 0;
  }
}

int ChargeLoadInterface::set_charge(int ch, ChargeBy kind, unsigned v) {
  v = normalise_current_code(v);
  const bool code_value = v == 0 || v == FULL_CHARGE || (v >= HIGH_CHG_CURRENT && v < HIGH_CHG_CURRENT + NUM_LOAD);
  if (kind == ChargeBy::IdealMa || kind == ChargeBy::MeasuredMa) {
    // Off, full on and the high-current codes mean the same in an mA request, so they skip the
    // scaling.
    if (code_value) return set_charge(ch, ChargeBy::Code, v);
    float source = kind == ChargeBy::IdealMa ? cal.ideal.isource[ch] : cal.measured.isource[ch];
    // Requests above the source current become full on. With a 500 mA source, 125 mA gives 0.25
    // and code 16000.
    float share = std::min(static_cast<float>(v) / source, 1.0f);
    return set_charge(ch, ChargeBy::Code, static_cast<unsigned>(share * FULL_CHARGE));
  }
  const int partner = 1 - ch;
  if (v >= HIGH_CHG_CURRENT && v < HIGH_CHG_CURRENT + NUM_LOAD) {
    // Cleared first so that the nested call with 0 does not undo a high-current setting through
    // the partner.
    high_current_index[ch] = -1;
    set_charge(ch, ChargeBy::Code, 0);
    high_current_index[ch] = static_cast<std::int16_t>(v - HIGH_CHG_CURRENT);
    set_load(partner, LoadBy::Index, static_cast<unsigned>(high_current_index[ch]));
    // Setting 0 adds the partner's charger at full; higher settings use the partner's load with
    // its charger off.
    return set_charge(partner, ChargeBy::Code, v == HIGH_CHG_CURRENT ? FULL_CHARGE : 0);
  }
  // Leaving a setting above 0 frees the partner's load. A nonzero charge falls back to setting 0,
  // with the partner's charger full on.
  if (high_current_index[ch] > 0) {
    set_load(partner, LoadBy::Index, 0);
    if (v != 0) {
      set_charge(partner, ChargeBy::Code, FULL_CHARGE);
      high_current_index[ch] = 0;
    } else {
      high_current_index[ch] = -1;
    }
  }
  if (high_current_index[ch] == 0 && v == 0) {
    set_charge(partner, ChargeBy::Code, 0);
    high_current_index[ch] = -1;
  }
  if (v == 0) {
    // Saved before share_charger overwrites it. That call comes before the early return because it
    // also sets ISource, even for a channel already off.
    std::uint16_t before = charge_code[ch];
    share_charger(ch, 0);
    if (before == 0) return 0;
    int r = set_charger(ch, 0, 1);
    if (r == 0) charge_code[ch] = 0;
    return r;
  }
  if (v == FULL_CHARGE) {
    if (charge_code[ch] == FULL_CHARGE) return 0;
    int r = set_charger(ch, 1, 1);
    // Recorded only on success, so a repeated request tries again after a failure.
    if (r == 0) charge_code[ch] = FULL_CHARGE;
    return r;
  }
  share_charger(ch, v);
  return 0;
}

float ChargeLoadInterface::charge_setting(int ch, ChargeQuery kind) const {
  const int partner = 1 - ch;
  switch (kind) {
    case ChargeQuery::Code:
      return charge_code[ch];
    case ChargeQuery::IdealMa:
    case ChargeQuery::MeasuredMa: {
      const CalData& rec = kind == ChargeQuery::IdealMa ? cal.ideal : cal.measured;
      // Settings above 0 are looked up under the partner, whose load circuit carries them.
      if (high_current_index[ch] <= 0)
        return rec.isource[ch] * static_cast<float>(charge_code[ch]) / FULL_CHARGE;
      return rec.high_ichg[partner][high_current_index[ch]];
    }
    case ChargeQuery::Measured:
      return 0.0f;
    case ChargeQuery::HighCurrentIndex:
      return high_current_index[ch];
    default:
      ZEL_ASSERT(0, "CHG_LOAD");
      return 0;
  }
}

void ChargeLoadInterface::share_charger(int chan, unsigned code) {
  ZEL_ASSERT(chan<NUM_CHAN || chan==NEITHER, "CHG_LOAD");  // spaced as its message reads
  // Paired with the Release at the end; a return in between would leave the hold open.
  hold_control(HoldOp::Begin);
  if (chan != NEITHER) {
    charge_code[chan] = static_cast<std::uint16_t>(code);
    if (code == 0) {
      ISource = FULL_CHARGE;
      set_charger(chan, 0, 0);
    }
  } else {
    ZEL_ASSERT(ISource != (unsigned) -1, "CHG_LOAD");
    int n = static_cast<int>(ISource / 1000);
    unsigned t = static_cast<unsigned>(next_share_value(n)) * 1000u;
    for (int c = 0; c < NUM_CHAN; ++c) {
      // Mirrors the threshold so the channels take opposite ends of the pattern. Codes of 32000
      // each put channel 0 on for values 1 to 32 and channel 1 for 33 to 64. Both are on together
      // only if the codes add up to more than ISource. The added 1 keeps a code of 0 off even when
      // t was 64000.
      if (c == 1) t = ISource - t + 1;
      bool on = charger_on(c);
      if (charge_code[c] < t) {
        if (on) set_charger(c, 0, 1);
      } else if (!on) {
        set_charger(c, 1, 1);
      }
    }
  }
  hold_control(HoldOp::Release);
}

}  // namespace zel
