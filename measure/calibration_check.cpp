// The plausibility rules of a loaded calibration. Besides the rules of the
// original check, a value the file did not give never passes (two unset
// values are not "within tolerance" of each other), a negative ideal value
// does not turn the tolerance test around, the zero-current first load step
// is compared in mA rather than divided by zero, and the supply divider's
// lower resistor, which every supply and charger reading divides by, must be
// above zero.
#include <cmath>
#include <optional>

#include "measure/calibration.h"

namespace zel {


namespace {

bool set(float v) { return v != CAL_UNSET; }

class Rules {
 public:
  Rules(const CalData& ideal, const CalData& measured, float tol)
      : d_(ideal), m_(measured), tol_(tol) {}

  // nullopt: the field has no rule.
  std::optional<bool> check(CalField field) const {
    switch (field) {
      case CalField::version: return m_.version == 3;
      case CalField::model: return m_.model == "VEREVI";
      case CalField::fan_installed: return m_.fan_installed == 0 || m_.fan_installed == 1;
      case CalField::power_supply:
        return m_.power_supply == 1471 || m_.power_supply == 15101 || m_.power_supply == 1;
      case CalField::ad_bits: return m_.ad_bits == 8 || m_.ad_bits == 10;
      case CalField::extended_ad: return m_.extended_ad == 0 || m_.extended_ad == 1;
      case CalField::ad_ref: return within(m_.ad_ref, d_.ad_ref, tol_);
      case CalField::supply_v: return within(m_.supply_v, d_.supply_v, tol_);
      case CalField::supply_r:
        return set(m_.supply_r[0]) && m_.supply_r[0] <= 100000.0f && set(m_.supply_r[1]) &&
               m_.supply_r[1] <= 100000.0f && m_.supply_r[1] > 0.0f;
      case CalField::temp:
        return each([&](int c) { return set(d_.temp[c]) && within(m_.temp[c], d_.temp[c], tol_); });
      case CalField::max_power:
        return each([&](int c) {
          float p = m_.max_power[c];
          return set(p) && p != CAL_DUPLICATE && p <= 100.0f;
        });
      case CalField::max_load_current:
        return each([&](int c) {
          return m_.max_load_current[c] != CAL_UNSET_WORD && m_.max_load_current[c] <= 1999;
        });
      case CalField::overtemp_limit:
        return each([&](int c) { return m_.overtemp_limit[c] >= 10 && m_.overtemp_limit[c] <= 175; });
      case CalField::fan: return each([&](int c) { return fan_ok(m_.fan[c]); });
      case CalField::volt_scale:
        return each([&](int c) {
          return scale_ok(m_.volt_scale[c][0], d_.volt_scale[c][0]) &&
                 scale_ok(m_.volt_scale[c][1], d_.volt_scale[c][1]);
        });
      case CalField::iamp_gain: return each([&](int c) { return scale_ok(m_.iamp_gain[c], d_.iamp_gain[c]); });
      case CalField::charger_v: return each([&](int c) { return scale_ok(m_.charger_v[c], d_.charger_v[c]); });
      case CalField::load:
        return each([&](int c) {
          for (int j = 0; j < NUM_LOAD; ++j)
            if (!load_ok(j, m_.load[c][j], d_.load[c][j])) return false;
          return true;
        });
      case CalField::iamp_offset: return each([&](int c) { return std::fabs(m_.iamp_offset[c]) <= 15.0f; });
      case CalField::isource:
        // The source current is divided by when a current is set.
        return each([&](int c) { return d_.isource[c] > 0.0f && within(m_.isource[c], d_.isource[c], 2 * tol_); });
      case CalField::ishunt: return each([&](int c) { return set(m_.ishunt[c]) && m_.ishunt[c] > 0.0f; });
      case CalField::ishunt_s: return each([&](int c) { return m_.ishunt_s[c] <= 1000.0f; });
      case CalField::led_r: return each([&](int c) { return set(m_.led_r[c]) && m_.led_r[c] >= 0.0f; });
      case CalField::iamp_res: return each([&](int c) { return set(m_.iamp_res[c]) && m_.iamp_res[c] >= 0.0f; });
      case CalField::attn:
        return each([&](int c) {
          for (float r : m_.attn[c])
            if (!set(r) || !(r > 0.0f)) return false;
          return true;
        });
      default: return std::nullopt;
    }
  }

 private:
  template <class F>
  static bool each(F ok) {
    for (int c = 0; c < NUM_CHAN; ++c)
      if (!ok(c)) return false;
    return true;
  }

  // |measured − ideal| / ideal ≤ tol, for values the file gave.
  static bool within(float measured, float ideal, double tol) {
    if (!set(measured) || !set(ideal) || ideal == 0.0f) return false;
    return std::fabs(static_cast<double>(measured) - ideal) / std::fabs(static_cast<double>(ideal)) <= tol;
  }

  bool scale_ok(float measured, float ideal) const { return ideal > 0.0f && within(measured, ideal, tol_); }

  // Within 10 mA always passes; beyond that the excess is held to the
  // tolerance. Only the first step may be 0 mA.
  bool load_ok(int j, float measured, float ideal) const {
    if (!set(measured) || !set(ideal)) return false;
    double diff = std::fabs(static_cast<double>(measured) - ideal);
    if (ideal == 0.0f) return j == 0 && diff <= 10.0;
    double excess = diff <= 10.0 ? 0.0 : diff - 10.0;
    return excess / std::fabs(static_cast<double>(ideal)) <= tol_;
  }

  bool fan_ok(const FanRecord& f) const {
    if (m_.fan_installed != 1)
      return f.fan_on_power == CAL_UNSET && f.fan_max_power == CAL_UNSET && f.fan_overtemp_limit == CAL_UNSET;
    return f.fan_on_power >= 1.0f && f.fan_on_power <= 10.0f && f.fan_max_power >= 1.0f &&
           f.fan_max_power <= 100.0f && f.fan_overtemp_limit >= 20.0f && f.fan_overtemp_limit <= 52.0f;
  }

  const CalData& d_;
  const CalData& m_;
  double tol_;
};

}  // namespace

int Calibration::check_calibration() const {
  Rules rules(ideal, measured, tolerance);
  for (int f = 0; f < static_cast<int>(CalField::last_sidata); ++f) {
    std::optional<bool> ok = rules.check(static_cast<CalField>(f));
    if (ok && !*ok) return 1;
  }
  return 0;
}

int Calibration::check_calibration(CalField field) const {
  std::optional<bool> ok = Rules(ideal, measured, tolerance).check(field);
  if (!ok) return 2;
  return *ok ? 0 : 1;
}

}  // namespace zel
