#include "sim/battery/battery_pack.h"

#include <algorithm>
#include <cmath>

#include "platform/exit.h"

namespace zel::sim {

namespace {

// Sub-steps warm or cool the pack by at most this much.
constexpr double MAX_TEMP_STEP_K = 0.1;

// A cell reverses only while the others drive the load's current through
// it; a pack that is empty throughout has nothing to drive it with and,
// however hard a load pulls, reads a low positive voltage. The floor is
// rounded off so that the voltage stays smooth in the current, and it is
// far below any voltage a discharge is stopped at.
constexpr double EMPTY_PACK_V_PER_CELL = 0.1;
constexpr double EMPTY_PACK_ROUNDING_V_PER_CELL = 0.02;

// The current in 0..limit at which the rising function v(i) meets volts.
// Secant steps from a guess (the last sub-step's current) inside a bracket
// that only shrinks, with bisection whenever the secant does not halve it
// fast enough: these curves are smooth and nearly straight, so a few
// evaluations usually do. Unless it lands on the voltage, the answer is the
// bracket's low end: a regulated source never overshoots its setting.
template <typename F>
double solve_current(F v, double volts, double limit, double guess = -1) {
  if (!(limit > 0)) return 0;
  double lo = 0, f_lo = v(0) - volts;
  if (f_lo >= 0) return 0;
  double hi = limit, f_hi = v(limit) - volts;
  if (f_hi <= 0) return limit;
  double xa = lo, fa = f_lo, xb = hi, fb = f_hi;
  double x = guess > 0 && guess < limit ? guess : lo - f_lo * (hi - lo) / (f_hi - f_lo);
  double width = hi - lo;
  for (int n = 0; n < 100; ++n) {
    double f = v(x) - volts;
    if (std::abs(f) < 1e-7) return x;
    if (f < 0) {
      lo = x;
      f_lo = f;
    } else {
      hi = x;
      f_hi = f;
    }
    if (hi - lo < 1e-10 * limit) break;
    xa = xb;
    fa = fb;
    xb = x;
    fb = f;
    double next = fb != fa ? xb - fb * (xb - xa) / (fb - fa) : -1;
    bool slow = n % 2 == 1 && hi - lo > width / 2;
    if (n % 2 == 1) width = hi - lo;
    if (slow || !(next > lo && next < hi)) next = (lo + hi) / 2;
    x = next;
  }
  return lo;
}

bool finite(double x) { return std::isfinite(x); }

}  // namespace

std::string check_pack(const PackSpec& setup) {
  if (setup.cells < 1 || setup.cells > MAX_PACK_CELLS)
    return "cells must be 1 to " + std::to_string(MAX_PACK_CELLS);
  if (!finite(setup.rated_capacity_mah) || setup.rated_capacity_mah < 1 ||
      setup.rated_capacity_mah > 1e6)
    return "capacity must be 1 to 1000000 mAh";
  if (!finite(setup.initial_soc) || setup.initial_soc < 0 || setup.initial_soc > 1)
    return "state of charge must be 0 to 1";
  if (!finite(setup.initial_temp_c) || setup.initial_temp_c < -40 || setup.initial_temp_c > 90)
    return "temperature must be -40 to 90 degrees C";
  if (!finite(setup.ambient_c) || setup.ambient_c < -40 || setup.ambient_c > 90)
    return "ambient must be -40 to 90 degrees C";
  if (setup.weak_cell) {
    const WeakCell& w = *setup.weak_cell;
    if (w.index < 0 || w.index >= setup.cells) return "weak cell index must be 0 to cells-1";
    if (!finite(w.capacity_factor) || w.capacity_factor <= 0.01 || w.capacity_factor > 1)
      return "weak cell capacity factor must be above 0.01 and at most 1";
    if (w.soc && (!finite(*w.soc) || *w.soc < 0 || *w.soc > 1))
      return "weak cell state of charge must be 0 to 1";
  }
  if (setup.internal_resistance_ohm &&
      (!finite(*setup.internal_resistance_ohm) || *setup.internal_resistance_ohm <= 0 ||
       *setup.internal_resistance_ohm > 1000))
    return "internal resistance must be above 0 and at most 1000 ohms";
  return {};
}

BatteryPack::BatteryPack(const PackSpec& setup)
    : setup_(setup), temp_c_(setup.initial_temp_c), ambient_c_(setup.ambient_c) {
  ZEL_ASSERT(check_pack(setup).empty(), "SIM");
  const ChemistryParams& p = chemistry_params(setup.chemistry);
  double rated_ah = setup.rated_capacity_mah / 1000.0;
  cell_count_ = setup.cells;
  heat_capacity_ = 0;
  const bool weak = setup.weak_cell && setup.weak_cell->index >= 0 && setup.weak_cell->index < setup.cells;
  const int alike = setup.cells - (weak ? 1 : 0);
  if (alike > 0) {
    cells_.emplace_back(p, rated_ah * p.capacity_scale, setup.initial_soc, 1.0);
    weight_.push_back(alike);
    heat_capacity_ += p.heat_capacity_j_per_k_ah * rated_ah * alike;
  }
  if (weak) {
    // A cell that lost capacity has lost plate area: its resistance rises
    // in proportion.
    double ah = rated_ah * setup.weak_cell->capacity_factor;
    double r = 1.0 / setup.weak_cell->capacity_factor;
    double soc = setup.weak_cell->soc ? *setup.weak_cell->soc : setup.initial_soc;
    weak_index_ = setup.weak_cell->index;
    cells_.emplace_back(p, ah * p.capacity_scale, soc, r);
    weight_.push_back(1);
    heat_capacity_ += p.heat_capacity_j_per_k_ah * ah;
  }
  // Cells packed together show less surface each than one in free air.
  heat_transfer_ = p.heat_transfer_w_per_k * std::cbrt(rated_ah * rated_ah) *
                   std::cbrt(static_cast<double>(setup.cells) * setup.cells);
  if (setup.internal_resistance_ohm) {
    double base = 0;
    for (std::size_t k = 0; k < cells_.size(); ++k) base += weight_[k] * cells_[k].internal_resistance_at(0.5, 20.0);
    double scale = *setup.internal_resistance_ohm / base;
    for (CellModel& c : cells_) c.set_resistance_scale(c.resistance_scale() * scale);
  }
}

const CellModel& BatteryPack::cell(int index) const {
  ZEL_ASSERT(index >= 0 && index < cell_count_, "SIM");
  return index == weak_index_ ? cells_.back() : cells_.front();
}

double BatteryPack::terminal_voltage(double current_amps) const {
  double v = 0;
  for (std::size_t k = 0; k < cells_.size(); ++k) v += weight_[k] * cells_[k].terminal_voltage(current_amps, temp_c_);
  if (current_amps >= 0) return v;
  const double n = static_cast<double>(cell_count_);
  const double floor = EMPTY_PACK_V_PER_CELL * n, width = EMPTY_PACK_ROUNDING_V_PER_CELL * n;
  const double z = (v - floor) / width;
  return z > 30 ? v : floor + width * std::log1p(std::exp(z));
}

double BatteryPack::voltage_seen(double current_amps) const {
  double v = 0;
  for (std::size_t k = 0; k < cells_.size(); ++k) v += weight_[k] * cells_[k].voltage_seen(current_amps, temp_c_);
  return v;
}

double BatteryPack::soc() const {
  double s = 0;
  for (std::size_t k = 0; k < cells_.size(); ++k) s += weight_[k] * cells_[k].soc();
  return s / static_cast<double>(cell_count_);
}

double BatteryPack::open_circuit_voltage() const {
  double v = 0;
  for (std::size_t k = 0; k < cells_.size(); ++k) v += weight_[k] * cells_[k].open_circuit_voltage(temp_c_);
  return v;
}

double BatteryPack::internal_resistance() const {
  double r = 0;
  for (std::size_t k = 0; k < cells_.size(); ++k) r += weight_[k] * cells_[k].internal_resistance(temp_c_);
  return r;
}

double BatteryPack::sub_step(double remaining, double current) const {
  double h = remaining;
  for (const CellModel& c : cells_) h = std::min(h, c.max_step_s(current));
  double drift = std::abs(last_heat_ - heat_transfer_ * (temp_c_ - ambient_c_));
  if (drift > 0) h = std::min(h, MAX_TEMP_STEP_K * heat_capacity_ / drift);
  // Split what is left evenly rather than leave a sliver at the end.
  if (h < remaining) h = remaining / std::ceil(remaining / h);
  return h;
}

double BatteryPack::temp_after(double h, double heat) const {
  double t_inf = ambient_c_ + heat / heat_transfer_;
  return t_inf + (temp_c_ - t_inf) * std::exp(-heat_transfer_ / heat_capacity_ * h);
}

void BatteryPack::step(double h, double current) {
  // The cells see the temperature of the middle of the step, predicted from
  // the last step's heat; the pack then warms exactly for a constant heat.
  double t_mid = temp_after(h / 2, last_heat_);
  double heat = 0;
  for (std::size_t k = 0; k < cells_.size(); ++k) heat += weight_[k] * cells_[k].advance(h, current, t_mid);
  temp_c_ = temp_after(h, heat);
  last_heat_ = heat;
}

void BatteryPack::advance(double dt_seconds, double current_amps) {
  ZEL_ASSERT(finite(dt_seconds) && dt_seconds >= 0 && finite(current_amps), "SIM");
  last_cv_current_ = -1;
  if (dt_seconds <= 0) return;
  // A new current: the heat of the coming step is that of the new current.
  last_heat_ = 0;
  for (std::size_t k = 0; k < cells_.size(); ++k) last_heat_ += weight_[k] * cells_[k].heat_w(current_amps, temp_c_);
  double left = dt_seconds;
  while (left > 0) {
    double h = sub_step(left, current_amps);
    step(h, current_amps);
    left -= h;
    if (left < 1e-9 * dt_seconds || pending_signal()) break;
  }
}

double BatteryPack::current_for_voltage(double volts, double limit_amps) const {
  ZEL_ASSERT(finite(volts) && finite(limit_amps), "SIM");
  return solve_current([this](double i) { return terminal_voltage(i); }, volts, limit_amps);
}

double BatteryPack::advance_at_voltage(double dt_seconds, double volts, double limit_amps) {
  ZEL_ASSERT(finite(dt_seconds) && dt_seconds >= 0 && finite(volts) && finite(limit_amps), "SIM");
  if (dt_seconds <= 0) return current_for_voltage(volts, limit_amps);
  double charge = 0;
  double left = dt_seconds;
  double estimate =
      last_cv_current_ >= 0 ? last_cv_current_ : current_for_voltage(volts, limit_amps);
  last_heat_ = 0;
  for (std::size_t k = 0; k < cells_.size(); ++k) last_heat_ += weight_[k] * cells_[k].heat_w(estimate, temp_c_);
  while (left > 0) {
    // The current that meets the voltage at the end of the sub-step, the
    // polarisation having moved with it: implicit, so it cannot ring. When
    // the current comes out larger than the step allows, the step shrinks.
    auto regulated = [&](double h) {
      double t_mid = temp_after(h / 2, last_heat_);
      return solve_current(
          [&](double x) {
            double v = 0;
            for (std::size_t k = 0; k < cells_.size(); ++k) v += weight_[k] * cells_[k].voltage_after(h / 2, x, t_mid);
            return v;
          },
          volts, limit_amps, estimate);
    };
    double h = sub_step(left, estimate);
    double i = regulated(h);
    double shorter = sub_step(left, i);
    if (shorter < 0.9 * h) {
      h = shorter;
      i = regulated(h);
    }
    step(h, i);
    charge += i * h;
    estimate = i;
    left -= h;
    if (left < 1e-9 * dt_seconds || pending_signal()) break;
  }
  last_cv_current_ = estimate;
  return charge / dt_seconds;
}

}  // namespace zel::sim
