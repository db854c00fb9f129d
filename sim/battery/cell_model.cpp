#include "sim/battery/cell_model.h"

#include <algorithm>
#include <cmath>

#include "platform/exit.h"

namespace zel::sim {

namespace {

constexpr double SECONDS_PER_HOUR = 3600.0;
constexpr double KELVIN = 273.15;
constexpr double REFERENCE_C = 20.0;
constexpr double LN2 = 0.6931471805599453;
// See AtTemp.
constexpr double NEAR_TEMP_K = 0.02;

// Sub-steps move the surface charge by at most this much.
constexpr double MAX_SOC_STEP = 0.002;
constexpr double MAX_STEP_S = 300.0;
// Steps that move the charge by less than this take no midpoint.
constexpr double MIDPOINT_SOC = 2e-5;

// Voltage depression: a discharge deeper than SHALLOW_DEPTH that stops above
// FULL_DISCHARGE_SOC adds this share of what is left to reach; a full one
// leaves this much of it. Twenty shallow cycles give about 88 %, two full
// discharges then about 2 % of it.
constexpr double SHALLOW_DEPTH = 0.05;
constexpr double FULL_DISCHARGE_SOC = 0.05;
constexpr double MEMORY_PER_SHALLOW_CYCLE = 0.1;
constexpr double MEMORY_KEPT_BY_FULL_DISCHARGE = 0.15;
constexpr double DISCHARGE_C = 0.01;
// The depression's edge is this wide in state of charge.
constexpr double MEMORY_EDGE = 0.03;

// A smooth minimum of two non-negative rates, so that the voltage slope has
// no kinks where one limit takes over from the other (a kink would look
// like an inflection to the charge termination).
double smooth_min(double a, double b) {
  if (a <= 0 || b <= 0) return 0;
  double lo = std::min(a, b);
  double r = lo / std::max(a, b);
  double r4 = r * r;
  r4 *= r4;
  // Far from each other, the series is exact to a part in 10^9.
  if (r4 < 1e-4) return lo * (1 - 0.25 * r4);
  return lo / std::sqrt(std::sqrt(1 + r4));
}

// max(x, 0), rounded off over about width.
double soft_positive(double x, double width) {
  double z = x / width;
  // Well above zero the rounding is below a part in 10^4 of the width.
  if (z > 8) return x;
  return width * std::log1p(std::exp(z));
}

double clamp_temp(double temp_c) { return std::clamp(temp_c, -40.0, 90.0); }

}  // namespace

CellModel::CellModel(const ChemistryParams& params, double capacity_ah, double soc,
                     double resistance_scale)
    : p_(&params), capacity_(capacity_ah), r_scale_(resistance_scale) {
  ZEL_ASSERT(capacity_ah > 0 && soc >= 0 && soc <= 1 && resistance_scale > 0, "SIM");
  // Monotone cubic slopes (Fritsch-Carlson) for the open-circuit curve.
  const auto& x = p_->ocv_soc;
  const auto& y = p_->ocv_volts;
  std::array<double, OCV_POINTS - 1> d{};
  for (int k = 0; k + 1 < OCV_POINTS; ++k) d[k] = (y[k + 1] - y[k]) / (x[k + 1] - x[k]);
  ocv_slope_[0] = d[0];
  ocv_slope_[OCV_POINTS - 1] = d[OCV_POINTS - 2];
  for (int k = 1; k + 1 < OCV_POINTS; ++k) {
    if (d[k - 1] * d[k] <= 0) {
      ocv_slope_[k] = 0;
      continue;
    }
    double h0 = x[k] - x[k - 1], h1 = x[k + 1] - x[k];
    double w1 = 2 * h1 + h0, w2 = h1 + 2 * h0;
    ocv_slope_[k] = (w1 + w2) / (w1 / d[k - 1] + w2 / d[k]);
  }
  shape_norm_ = 1;
  shape_norm_ = shape(0.5);  // the resistances are given at half charge

  // The charge starts level in both wells. A cell below full rests on its
  // discharge branch; a full one has rested after its charge.
  double c = p_->well_fraction;
  y1_ = c * capacity_ * soc;
  y2_ = (1 - c) * capacity_ * soc;
  hyst_ = -std::min(1.0, (1 - soc) / 0.05);
  top_soc_ = low_soc_ = soc;
}

void CellModel::set_capacity(double ah) {
  ZEL_ASSERT(ah > 0, "SIM");
  const double f = ah / capacity_;
  y1_ *= f;
  y2_ *= f;
  capacity_ = ah;
  level_.s = -1;
  rate_i_[0] = rate_i_[1] = -1;
  anchor_.temp_c = temp_.temp_c = -1000;
}

void CellModel::set_hysteresis(double h) { hyst_ = std::clamp(h, -1.0, 1.0); }

void CellModel::set_memory(double depth, double level) {
  memory_ = std::clamp(depth, 0.0, 1.0);
  memory_level_ = std::clamp(level, 0.0, 1.0);
  level_.s = -1;
}

void CellModel::end_discharge() {
  const double depth = top_soc_ - low_soc_;
  if (low_soc_ <= FULL_DISCHARGE_SOC) {
    memory_ *= MEMORY_KEPT_BY_FULL_DISCHARGE;
  } else if (depth >= SHALLOW_DEPTH && p_->memory_v > 0) {
    // Each shallow discharge adds to the depression at the level it
    // reached; the level is the mean of those, weighted by what each added.
    const double added = (1 - memory_) * MEMORY_PER_SHALLOW_CYCLE;
    memory_level_ = (memory_ * memory_level_ + added * low_soc_) / (memory_ + added);
    memory_ += added;
  }
  level_.s = -1;
  top_soc_ = low_soc_ = surface_soc();
}

double CellModel::soc() const { return (y1_ + y2_) / capacity_; }

double CellModel::surface_soc() const {
  return std::clamp(y1_ / (p_->well_fraction * capacity_), 0.0, 1.0);
}

double CellModel::ocv(double s) const {
  const auto& x = p_->ocv_soc;
  const auto& y = p_->ocv_volts;
  s = std::clamp(s, 0.0, 1.0);
  int k = 0;
  while (k + 2 < OCV_POINTS && s > x[k + 1]) ++k;
  double h = x[k + 1] - x[k];
  double t = (s - x[k]) / h;
  double t2 = t * t, t3 = t2 * t;
  return (2 * t3 - 3 * t2 + 1) * y[k] + (t3 - 2 * t2 + t) * h * ocv_slope_[k] +
         (-2 * t3 + 3 * t2) * y[k + 1] + (t3 - t2) * h * ocv_slope_[k + 1];
}

double CellModel::shape(double s) const {
  s = std::clamp(s, 0.0, 1.0);
  // Each rise is nothing (below 10^-9) far from its end.
  const double to_empty = s / p_->r_empty_width, to_full = (1 - s) / p_->r_full_width;
  double f = 1;
  if (to_empty < 20) f += p_->r_empty_rise * std::exp(-to_empty);
  if (to_full < 20) f += p_->r_full_rise * std::exp(-to_full);
  return f / shape_norm_;
}

double CellModel::temp_factor(double temp_c) const { return at_temp(temp_c).tf; }

double CellModel::self_discharge_a(double temp_c) const {
  // Doubles every 10 K, like most chemical rates near room temperature.
  return p_->self_discharge_per_day / 24.0 * capacity_ * soc() * at_temp(temp_c).sd_t;
}

const CellModel::AtTemp& CellModel::at_temp(double temp_c) const {
  if (temp_.temp_c == temp_c) return temp_;
  const double t = clamp_temp(temp_c), dt = t - REFERENCE_C;
  // (No anchor yet: its temperature is far below any a pack has.)
  const double near = anchor_.temp_c > -500 ? t - clamp_temp(anchor_.temp_c) : 1e9;
  AtTemp& a = temp_;
  if (std::abs(near) < NEAR_TEMP_K) {
    auto grown = [near](double k) {
      const double x = k * near;
      return 1 + x * (1 + x / 2);
    };
    const AtTemp& o = anchor_;
    a.tf = o.tf * grown(-p_->r_temp_coeff);
    a.side_t = o.side_t * grown(1 / p_->side_temp_efold_k);
    a.i0 = o.i0 * grown(1 / p_->side_i0_efold_k);
    a.main_t = o.main_t * grown(1 / p_->main_temp_efold_k);
    a.sd_t = o.sd_t * grown(LN2 / 10);
  } else {
    a.tf = std::exp(-p_->r_temp_coeff * dt);
    a.side_t = std::exp(dt / p_->side_temp_efold_k);
    a.i0 = p_->side_i0_c * capacity_ * std::exp(dt / p_->side_i0_efold_k);
    a.main_t = p_->main_rate_c > 0 ? std::exp(dt / p_->main_temp_efold_k) : 0.0;
    a.sd_t = std::exp2(dt / 10.0);
  }
  a.temp_c = temp_c;
  a.ocv_t = p_->ocv_temp_coeff * dt;
  // Heat is the electrical power in minus the enthalpy the main reaction
  // stores, current x (E - T dE/dT); the side reaction and reversal store
  // nothing, so all their power is heat.
  a.tn_t = a.ocv_t - (t + KELVIN) * p_->ocv_temp_coeff;
  const double cold = -dt / REFERENCE_C;
  a.floor = 0;
  if (cold > 0 && p_->cold_floor > 0)
    a.floor = p_->cold_floor * (p_->cold_floor_exp == 1.5 ? cold * std::sqrt(cold) : std::pow(cold, p_->cold_floor_exp));
  if (!(std::abs(near) < NEAR_TEMP_K)) anchor_ = a;
  return a;
}

const CellModel::AtLevel& CellModel::at_level(double s, double temp_c) const {
  if (s == level_.s && temp_c == level_.temp_c) return level_;
  const AtTemp& a = at_temp(temp_c);
  AtLevel& l = level_;
  l.s = s;
  l.temp_c = temp_c;
  const double e = ocv(s);
  l.tn = e + a.tn_t;
  l.e = e + a.ocv_t;
  if (memory_ > 0)
    l.e -= p_->memory_v * memory_ / (1 + std::exp((s - memory_level_) / MEMORY_EDGE));
  l.rk = r_scale_ / capacity_ * shape(s) * a.tf;
  l.ocv_shape_r0 = p_->r_ohmic * l.rk;
  l.side_base = -1;  // when a charge asks for it
  l.side_t = a.side_t;
  l.i0 = a.i0;
  l.i0_main = l.i0;
  if (p_->main_rate_c > 0)
    l.i0_main += p_->main_rate_c * capacity_ * std::pow(std::max(1 - s, 0.0), p_->main_rate_exp) * a.main_t;
  l.floor = a.floor;
  l.held = false;
  return l;
}

double CellModel::rate_factor(double current) const {
  if (rate_i_[last_rate_] == current) return rate_f_[last_rate_];
  if (rate_i_[1 - last_rate_] == current) return rate_f_[last_rate_ = 1 - last_rate_];
  last_rate_ = 1 - last_rate_;
  rate_i_[last_rate_] = current;
  return rate_f_[last_rate_] = std::pow(current / (0.1 * capacity_), p_->side_rate_exp);
}

CellModel::Split CellModel::split(double current, double s, double temp_c) const {
  Split sp;
  const AtLevel& l = at_level(s, temp_c);
  if (current > 0) {
    if (p_->main_rate_c > 0) {
      // Both reactions at one overpotential: the current divides as their
      // exchange currents do.
      sp.side = current * l.i0 / l.i0_main;
      sp.main = current - sp.side;
      return sp;
    }
    if (l.side_base < 0)
      level_.side_base = p_->side_ref_c * capacity_ * std::exp((s - 1) / p_->side_width) * l.side_t;
    double side_pot = l.side_base;
    if (p_->side_rate_exp != 0) side_pot *= rate_factor(current);
    // The side reaction takes its share first (all of it once the plates'
    // potential reaches oxygen evolution, as in a hot cell well before
    // full); the main reaction then takes what the plates still accept.
    double avail = soft_positive(current - side_pot, 0.1 * current);
    double limit = p_->accept_charge_per_h * capacity_ * std::max(1 - s, 0.0);
    sp.main = smooth_min(avail, limit);
    sp.side = current - sp.main;
  } else if (current < 0) {
    // In the cold, and under a heavy load, part of the charge is out of reach.
    double floor = l.floor;
    if (p_->rate_floor > 0) floor += p_->rate_floor * std::sqrt(-current / capacity_);
    double limit = p_->accept_discharge_per_h * capacity_ * std::max(s - floor, 0.0);
    sp.main = -smooth_min(-current, limit);
    sp.reversal = current - sp.main;
  }
  return sp;
}

double CellModel::voltage(double current, const Split& sp, double s, double temp_c, double v_fast,
                          double v_slow, double hyst, bool side) const {
  const AtLevel& l = at_level(s, temp_c);
  double e = l.e + p_->hysteresis_v * hyst;
  double r0 = l.ocv_shape_r0;
  double v = e + current * r0 + v_fast + v_slow + (side ? side_overpotential(sp) : 0.0);
  if (sp.reversal < 0) {
    double f = sp.reversal / current;
    v = (1 - f) * v + f * (p_->reversal_v + current * r0);
  }
  return v;
}

double CellModel::side_overpotential(const Split& sp) const {
  if (sp.side <= 0) return 0;
  if (p_->main_rate_c > 0) return p_->side_slope_v * std::log1p((sp.main + sp.side) / level_.i0_main);
  return p_->side_slope_v * std::log1p(sp.side / level_.i0) -
         p_->side_recombination_v * sp.side / capacity_;
}

double CellModel::open_circuit_voltage(double temp_c) const {
  return at_level(surface_soc(), temp_c).e + p_->hysteresis_v * hyst_;
}

double CellModel::internal_resistance_at(double s, double temp_c) const {
  return (p_->r_ohmic + p_->r_fast) / capacity_ * r_scale_ * shape(s) * temp_factor(temp_c);
}


double CellModel::internal_resistance(double temp_c) const {
  return internal_resistance_at(surface_soc(), temp_c);
}

double CellModel::terminal_voltage(double current, double temp_c) const {
  double s = surface_soc();
  return voltage(current, split(current, s, temp_c), s, temp_c, v_fast_, v_slow_, hyst_);
}

double CellModel::voltage_seen(double current, double temp_c) const {
  double s = surface_soc();
  Split now = split(current, s, temp_c);
  // The electrode's own current moves only with the state.
  const AtLevel& l = at_level(s, temp_c);
  if (!l.held || l.held_i != i_electrode_) {
    level_.held_i = i_electrode_;
    level_.held_v = side_overpotential(split(i_electrode_, s, temp_c));
    level_.held = true;
  }
  return voltage(current, now, s, temp_c, v_fast_, v_slow_, hyst_, false) + level_.held_v;
}

double CellModel::voltage_after(double h, double current, double temp_c) const {
  double s = surface_soc();
  double rk = at_level(s, temp_c).rk;
  double rf = p_->r_fast * rk, rs = p_->r_slow * rk;
  double ef = exp_neg(h / p_->tau_fast_s), es = exp_neg(h / p_->tau_slow_s);
  double vf = current * rf + (v_fast_ - current * rf) * ef;
  double vs = current * rs + (v_slow_ - current * rs) * es;
  return voltage(current, split(current, s, temp_c), s, temp_c, vf, vs, hyst_);
}

double CellModel::heat_w(double current, double temp_c) const {
  double s = surface_soc();
  Split sp = split(current, s, temp_c);
  double v = voltage(current, sp, s, temp_c, v_fast_, v_slow_, hyst_);
  return current * v - sp.main * level_.tn;
}

double CellModel::move_wells(double h, double i, double temp_c, bool commit) {
  double c = p_->well_fraction;
  double dq = i * h / SECONDS_PER_HOUR;
  double n1, n2;
  if (c >= 1) {
    n1 = std::clamp(y1_ + dq, 0.0, capacity_);
    n2 = 0;
  } else {
    // Exact solution of the two-well equations for a constant current:
    // the level difference relaxes exponentially towards the value that
    // carries the current.
    double q = capacity_;
    double h1 = y1_ / (c * q), h2 = y2_ / ((1 - c) * q);
    double k = p_->well_rate_per_h * (1 + p_->well_temp_coeff * (clamp_temp(temp_c) - REFERENCE_C));
    k = std::max(k, 0.05 * p_->well_rate_per_h);
    double kp = k / (c * (1 - c));
    double d_inf = -i / (c * q * kp);
    double d = d_inf + (h2 - h1 - d_inf) * std::exp(-kp * h / SECONDS_PER_HOUR);
    double total = (y1_ + y2_ + dq) / q;
    double nh1 = total - (1 - c) * d;
    double nh2 = nh1 + d;
    n1 = std::clamp(nh1, 0.0, 1.0) * c * q;
    n2 = std::clamp(nh2, 0.0, 1.0) * (1 - c) * q;
  }
  if (commit) {
    y1_ = n1;
    y2_ = n2;
  }
  return std::clamp(n1 / (c * capacity_), 0.0, 1.0);
}

double CellModel::max_step_s(double current, double coarse) const {
  double a = std::abs(current);
  if (a <= 0) return MAX_STEP_S * coarse;
  return std::min(MAX_STEP_S, MAX_SOC_STEP * p_->well_fraction * capacity_ * SECONDS_PER_HOUR / a) *
         coarse;
}

double CellModel::advance(double h, double current, double temp_c) {
  if (h <= 0) return heat_w(current, temp_c);
  // Midpoint rule for the slow, nonlinear part (the split follows the
  // charge); exact exponentials for everything first-order.
  double sd = self_discharge_a(temp_c);
  double s0 = surface_soc();
  // A step too short to move the charge noticeably (the ticks of a pulsed
  // charger) takes its split at the start.
  double s_mid = s0;
  if (p_->well_fraction < 1 ||
      (std::abs(current) + sd) * h > MIDPOINT_SOC * capacity_ * SECONDS_PER_HOUR) {
    Split sp0 = split(current, s0, temp_c);
    s_mid = move_wells(h / 2, sp0.main - sd, temp_c, false);
  }
  Split sp = split(current, s_mid, temp_c);

  double rk = level_.rk;  // at_level(s_mid) by the split
  double rf = p_->r_fast * rk, rs = p_->r_slow * rk;
  if (h != step_h_) {
    step_h_ = h;
    step_ef_ = exp_neg(h / p_->tau_fast_s);
    step_es_ = exp_neg(h / p_->tau_slow_s);
  }
  const double ef = step_ef_, es = step_es_;
  double vf0 = v_fast_, vs0 = v_slow_, hy0 = hyst_;
  v_fast_ = current * rf + (v_fast_ - current * rf) * ef;
  v_slow_ = current * rs + (v_slow_ - current * rs) * es;
  // The electrode's current over the step, as it follows the current.
  const double i_mean =
      current + (i_electrode_ - current) * p_->tau_fast_s / h * (1 - ef);
  i_electrode_ = current + (i_electrode_ - current) * ef;

  // Hysteresis moves with the charge the main reaction passes, towards the
  // branch of the current the electrode sees: the measuring circuit's draw
  // between the pulses of a charger does not turn it. At rest it fades
  // where the chemistry lets it.
  double drive = p_->hysteresis_rate * std::abs(sp.main) / (capacity_ * SECONDS_PER_HOUR);
  double fade = p_->hysteresis_rest_h > 0 ? 1 / (p_->hysteresis_rest_h * SECONDS_PER_HOUR) : 0;
  double rate = drive + fade;
  if (rate > 0) {
    double target = drive * (i_mean > 0 ? 1 : i_mean < 0 ? -1 : 0) / rate;
    const double x = rate * h;
    hyst_ = target + (hyst_ - target) * exp_neg(x);
  }

  // Mean heat over the step, from the state at its middle.
  double v_mid = voltage(current, sp, s_mid, temp_c, (vf0 + v_fast_) / 2, (vs0 + v_slow_) / 2,
                         (hy0 + hyst_) / 2);
  double heat = current * v_mid - sp.main * level_.tn;

  move_wells(h, sp.main - sd, temp_c, true);
  // A discharge's depth, for the voltage depression; a trickle of current
  // (the measuring circuit's draw) is none.
  const double now = surface_soc();
  if (current < -DISCHARGE_C * capacity_)
    low_soc_ = std::min(low_soc_, now);
  else if (low_soc_ >= top_soc_)
    top_soc_ = low_soc_ = std::max(top_soc_, now);
  return heat;
}

}  // namespace zel::sim
