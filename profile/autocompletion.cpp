#include "profile/autocompletion.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "platform/console.h"
#include "profile/cell_constants.h"
#include "profile/profile_checks.h"
#include "profile/profile_prompts.h"
#include "ui/console_helpers.h"
#include "ui/constants.h"

namespace zel {

namespace {

constexpr long long FIELD_MAX = 0xFFFF;  // the 16-bit fields

// Everything is worked out wide; a value that would not fit its field
// makes the setup one autocompletion cannot handle.
struct OutOfRange {};

std::uint16_t fit(long long v) {
  if (v < 0 || v > FIELD_MAX) throw OutOfRange{};
  return static_cast<std::uint16_t>(v);
}

long long whole(double v) { return std::isfinite(v) ? static_cast<long long>(std::floor(v)) : -1; }

// A period of samples: far fewer samples than planned is harmless, so a
// period beyond the field is held at its end.
unsigned sample_period(long long t) {
  long long period = t == 0 ? 10 : t / 500;
  return static_cast<unsigned>(std::min(period, FIELD_MAX));
}

int ridiculous() {
  std::cout << "\nAutocompletion unable to handle ridiculous setups.\nWork it our manually.\n"
            << std::flush;
  hit_any_key(PauseMode::Arm);
  return -1;
}

}  // namespace

unsigned discharge_period_rule(unsigned p) {
  if (p == 0) return 1;
  if (p < 5) return p;
  if (p < 10) return p & ~1u;
  if (p < 30) return p - p % 5;
  return p - p % 10;
}

unsigned charge_period_rule(unsigned p) {
  if (p < 30) return discharge_period_rule(p);
  if (p < 60) return 30;
  return p - p % 60;
}

int autocomplete_profile(ProfileHolder& holder) {
  BatteryProfile& p = holder.profile;
  while (!known_cell(p.cell_type)) {
    clear_screen(ClearMode::Start);
    con() << "For autocompletion to work you must enter in the cell type.\n\n";
    if (ask_cell_type(holder, p.cell_type) == -1) return -1;
  }
  while (p.rated_cap < 1) {
    clear_screen(ClearMode::Start);
    con() << "For autocompletion to work you must enter the cell rated capacity.\n\n";
    if (ask_rated_capacity(holder, p.rated_cap) == -1) return -1;
  }
  const CellConstants& k = CELL_CONSTANTS[p.cell_type];
  const long long C = p.rated_cap;
  const Calibration& cal = holder.analyzer->cal;

  p.cell_co_vpc = k.cutoff_vpc;
  p.cell_fc_vpc = k.full_charge_vpc;
  p.rload = 0.0f;
  try {
    if (C / k.discharge_min * 60 > FIELD_MAX) return ridiculous();
    const long long D = fit(C * 60 / k.discharge_min);

    const int ch = load_channel(holder, p.chan);
    if (ch == NEITHER) return -1;

    // Each combined channel takes an equal share of what is still missing;
    // a share too small for any load step leaves the rest to the next one.
    long long iload = 0;
    const int combined = p.n_combined;
    for (int j = 0; j < combined; ++j) {
      while (iload < D) {
        auto share = static_cast<unsigned>((D - iload) / (combined - j));
        std::uint16_t got = holder.analyzer->nearest_load_current(ch, share);
        if (got == 0) break;
        iload += got;
      }
    }
    p.iload = fit(iload);
    long long t = iload != 0 ? C * 3600 / iload : 0;
    p.period_dis = static_cast<std::uint16_t>(discharge_period_rule(sample_period(t)));

    const std::uint16_t M = max_charge_current(holder, ch);

    if (p.cell_type == NIMH) {
      p.charge_type = CHARGE_TIMED;
    } else if (p.cell_type == LEAD_ACID) {
      p.charge_type = CHARGE_VOLTAGE;
    } else if (p.charge_type != CHARGE_TIMED) {
      if (M <= C * k.peak_or_timed_ratio) {
        p.charge_type = CHARGE_TIMED;
      } else if (p.charge_type != CHARGE_PEAK) {
        clear_screen(ClearMode::Start);
        con() << "This battery pack can be either peak charged or\n"
                 "constant current timed charged.  Your choice:\n";
        if (ask_charge_type(holder, p.charge_type, true, false, true, true) == -1) return -1;
      }
    }
    const int type = p.charge_type;
    const float factor = p.n_combined;

    if (type == CHARGE_PEAK) {
      p.isource_quick = FULL_CHARGE;
      p.delta_peak_v = k.delta_peak_vpc;
      p.inflection = 1;
    } else {
      long long q = std::min<long long>(M, std::max(1LL, whole(C * k.quick_rate + 0.5)));
      p.isource_quick = fit(q);
      p.charge_quick_min = q != 0 ? fit(whole(C * 60 * k.quick_time_factor / q + 0.5)) : 0;
    }
    std::uint16_t Q = 0;
    if (type == CHARGE_PEAK || type == CHARGE_VOLTAGE) {
      Q = cal.current_ma(ch, p.isource_quick, factor);
      if (Q != 0) p.charge_quick_min = fit(whole(C * 60 * k.quick_limit_factor / Q));
    }
    if (type == CHARGE_PEAK) {
      if (p.charge_quick_min < 2) {
        con() << " Can't peak charge such a small battery!\n" << std::flush;
        reset_profile(holder);
        hit_any_key(PauseMode::Arm);
        return -1;
      }
      p.delta_peak_min_sec =
          static_cast<std::uint16_t>(std::min<long long>(k.min_peak_sec, p.charge_quick_min * 10LL));
    }

    long long s = std::min<long long>(M, std::max(1LL, whole(C * k.standard_rate + 0.5)));
    p.isource_stand = fit(s);
    std::uint16_t S = s != 0 ? cal.current_ma(ch, p.isource_stand, factor) : 0;
    if (s == 0) {
      p.charge_stand_min = 0;
    } else if (type == CHARGE_VOLTAGE) {
      p.charge_stand_min = fit(whole(k.standard_total_factor));
    } else if (S == 0) {
      p.charge_stand_min = 0;
    } else if (type == CHARGE_PEAK) {
      p.charge_stand_min = fit(whole(C * 60 * k.standard_peak_factor / S));
    } else {
      p.charge_stand_min =
          fit(whole(C * 60 * (k.standard_total_factor - k.quick_time_factor) / S + 0.5));
    }

    p.isource_trick = fit(std::min<long long>(M, whole(C * k.trickle_rate + 0.5)));

    if (type == CHARGE_VOLTAGE)
      t = p.isource_quick != 0 && Q != 0 ? C * 3600 / Q : 0;
    else
      t = (static_cast<long long>(p.charge_quick_min) + p.charge_stand_min) * 60;
    p.period_charge = static_cast<std::uint16_t>(charge_period_rule(sample_period(t)));
  } catch (const OutOfRange&) {
    return ridiculous();
  }

  p.recover_sec = 600;
  p.float_charge = k.float_charge_vpc;
  p.float_trick = k.float_trickle_vpc;
  holder.changed = 1;
  return 1;
}

}  // namespace zel
