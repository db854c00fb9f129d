#include "sim/battery/battery_pack.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/exit.h"

namespace zel::sim {

namespace {

// Sub-steps warm or cool the pack by at most this much.
constexpr double MAX_TEMP_STEP_K = 0.1;
// A pack driven far out of what it can take (a resistance of kilohms under
// amperes: megawatts of heat) would need ever shorter sub-steps; after this
// many, the rest of the step is one.
constexpr int MAX_SUB_STEPS = 10000;
// Temperatures closer than this are one for the cells.
constexpr double SAME_TEMP_K = 1e-4;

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

// A current below -DISCHARGE_C x rated is a discharge, one above CHARGE_C x
// rated a charge; the measuring circuit's draw is neither.
constexpr double DISCHARGE_C = 0.01;
constexpr double CHARGE_C = 0.005;

// Two independent standard normal numbers (Box-Muller), the same on every
// platform for a seed.
std::pair<double, double> normal_pair(std::mt19937& gen) {
  const double u1 = (static_cast<double>(gen()) + 0.5) / 4294967296.0;
  const double u2 = (static_cast<double>(gen()) + 0.5) / 4294967296.0;
  const double r = std::sqrt(-2 * std::log(u1));
  constexpr double TWO_PI = 6.283185307179586;
  return {r * std::cos(TWO_PI * u2), r * std::sin(TWO_PI * u2)};
}

// The capacity left after this many full-cycle equivalents, as a fraction
// of new: 80 % at the chemistry's cycle life.
double fade(const ChemistryParams& p, double cycles) {
  return std::exp(-std::log(1.25) * cycles / p.cycles_to_80);
}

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
  if (!finite(setup.spread) || setup.spread < 0 || setup.spread > MAX_SPREAD)
    return "spread must be 0 to " + std::to_string(static_cast<int>(MAX_SPREAD * 100)) + " %";
  if (setup.state) {
    const PackState& st = *setup.state;
    if (st.chemistry != setup.chemistry || st.cells != setup.cells ||
        std::abs(st.rated_capacity_mah - setup.rated_capacity_mah) > 1e-9 * setup.rated_capacity_mah)
      return "the state is of another pack";
    if (st.cell.size() != static_cast<std::size_t>(st.cells)) return "the state must have every cell";
    if (!finite(st.cycles) || st.cycles < 0 || st.cycles > MAX_STATE_CYCLES)
      return "the state's cycles must be 0 to 1000000";
    for (const CellState& c : st.cell)
      if (!(c.capacity_factor > 0.01 && c.capacity_factor <= 2) ||
          !(c.resistance_factor > 0 && c.resistance_factor <= 1e6) || !(c.soc >= 0 && c.soc <= 1) ||
          !(c.hysteresis >= -1 && c.hysteresis <= 1) || !(c.memory >= 0 && c.memory <= 1) ||
          !(c.memory_level >= 0 && c.memory_level <= 1))
        return "the state's cells are out of range";
  }
  return {};
}

BatteryPack::BatteryPack(const PackSpec& setup)
    : setup_(setup), params_(&chemistry_params(setup.chemistry)), temp_c_(setup.initial_temp_c),
      ambient_c_(setup.ambient_c) {
  ZEL_ASSERT(check_pack(setup).empty(), "SIM");
  const ChemistryParams& p = *params_;
  rated_ah_ = setup.rated_capacity_mah / 1000.0;
  cell_count_ = setup.cells;
  const auto n = static_cast<std::size_t>(setup.cells);

  // Each cell as made, and its state.
  std::vector<CellState> cs(n);
  std::vector<bool> own_hysteresis(n, false);
  int odd = -1;
  if (setup.state) {
    cs = setup.state->cell;
    cycles_before_ = setup.state->cycles;
    own_hysteresis.assign(n, true);
  } else {
    std::mt19937 gen(setup.seed);
    for (CellState& c : cs) {
      auto [zc, zr] = normal_pair(gen);
      const double s = setup.spread;
      c.capacity_factor = std::clamp(1 + s * zc, std::max(0.06, 1 - 3 * s), 1 + 3 * s);
      c.resistance_factor = std::clamp((1 + s * zr) / c.capacity_factor, 0.06, 20.0);
      c.soc = setup.initial_soc;
    }
    if (setup.weak_cell) {
      // A cell that lost capacity has lost plate area: its resistance rises
      // in proportion.
      const WeakCell& w = *setup.weak_cell;
      odd = w.index;
      CellState& c = cs[static_cast<std::size_t>(odd)];
      c.capacity_factor = w.capacity_factor;
      c.resistance_factor = 1 / w.capacity_factor;
      if (w.soc) c.soc = *w.soc;
    }
    if (setup.internal_resistance_ohm) {
      double base = 0;
      for (const CellState& c : cs)
        base += (p.r_ohmic + p.r_fast) / (rated_ah_ * p.capacity_scale * c.capacity_factor) *
                c.resistance_factor;
      for (CellState& c : cs) c.resistance_factor *= *setup.internal_resistance_ohm / base;
    }
  }
  for (const CellState& c : cs) {
    capacity_factor_.push_back(c.capacity_factor);
    resistance_factor_.push_back(c.resistance_factor);
  }

  // The weakest cell, unless the cells are all alike: the least capacity,
  // and of those the least charge.
  auto alike = [&](const CellState& a, const CellState& b) {
    return a.capacity_factor == b.capacity_factor && a.resistance_factor == b.resistance_factor &&
           a.soc == b.soc && a.hysteresis == b.hysteresis && a.memory == b.memory &&
           a.memory_level == b.memory_level;
  };
  if (odd < 0 && n > 1 && !std::all_of(cs.begin(), cs.end(), [&](const CellState& c) { return alike(c, cs[0]); })) {
    odd = 0;
    for (std::size_t k = 1; k < n; ++k) {
      const CellState& c = cs[k];
      const CellState& o = cs[static_cast<std::size_t>(odd)];
      if (c.capacity_factor < o.capacity_factor ||
          (c.capacity_factor == o.capacity_factor && c.soc < o.soc))
        odd = static_cast<int>(k);
    }
  }
  weak_index_ = odd;

  const double f = fade(p, cycles_before_);
  heat_capacity_ = 0;
  auto add_group = [&](const std::vector<std::size_t>& members) {
    double cap = 0, r_per_cap = 0, charge = 0, hyst = 0, memory = 0, level = 0;
    for (std::size_t k : members) {
      const CellState& c = cs[k];
      cap += c.capacity_factor;
      r_per_cap += c.resistance_factor / c.capacity_factor;
      charge += c.capacity_factor * c.soc;
      hyst += c.hysteresis;
      memory += c.memory;
      level += c.memory * c.memory_level;
      heat_capacity_ += p.heat_capacity_j_per_k_ah * rated_ah_ * c.capacity_factor;
    }
    const double m = static_cast<double>(members.size());
    // The group keeps its cells' capacity and their resistance in series.
    const double cap_f = cap / m;
    const double r = cap_f * r_per_cap / m;
    new_ah_.push_back(rated_ah_ * p.capacity_scale * cap_f);
    new_r_.push_back(r);
    CellModel cell(p, new_ah_.back() * f, std::clamp(charge / cap, 0.0, 1.0),
                   r * (1 + p.resistance_rise * (1 - f)));
    if (own_hysteresis[members.front()]) cell.set_hysteresis(hyst / m);
    if (memory > 0) cell.set_memory(memory / m, level / memory);
    cells_.push_back(cell);
    weight_.push_back(m);
  };
  std::vector<std::size_t> rest;
  for (std::size_t k = 0; k < n; ++k)
    if (static_cast<int>(k) != odd) rest.push_back(k);
  if (!rest.empty()) add_group(rest);
  if (odd >= 0) add_group({static_cast<std::size_t>(odd)});
  if (rest.empty()) weak_index_ = -1;

  // Cells packed together show less surface each than one in free air.
  heat_transfer_ = p.heat_transfer_w_per_k * std::cbrt(rated_ah_ * rated_ah_) *
                   std::cbrt(static_cast<double>(setup.cells) * setup.cells);
}

const CellModel& BatteryPack::cell(int index) const {
  ZEL_ASSERT(index >= 0 && index < cell_count_, "SIM");
  return index == weak_index_ ? cells_.back() : cells_.front();
}

double BatteryPack::cycles() const { return cycles_before_ + discharged_ah_ / rated_ah_; }

double BatteryPack::capacity_left() const { return fade(*params_, cycles()); }

PackState BatteryPack::state() const {
  PackState st;
  st.chemistry = setup_.chemistry;
  st.cells = cell_count_;
  st.rated_capacity_mah = setup_.rated_capacity_mah;
  st.cycles = std::min(cycles(), MAX_STATE_CYCLES);
  for (int k = 0; k < cell_count_; ++k) {
    const CellModel& c = cell(k);
    const auto i = static_cast<std::size_t>(k);
    st.cell.push_back({capacity_factor_[i], resistance_factor_[i], std::clamp(c.soc(), 0.0, 1.0),
                       c.hysteresis(), c.memory(), c.memory_level()});
  }
  return st;
}

void BatteryPack::age() {
  const double f = capacity_left();
  for (std::size_t k = 0; k < cells_.size(); ++k) {
    cells_[k].set_capacity(new_ah_[k] * f);
    cells_[k].set_resistance_scale(new_r_[k] * (1 + params_->resistance_rise * (1 - f)));
  }
}

void BatteryPack::note_current(double current) {
  if (current < -DISCHARGE_C * rated_ah_) {
    discharging_ = true;
  } else if (current > CHARGE_C * rated_ah_ && discharging_) {
    discharging_ = false;
    for (CellModel& c : cells_) c.end_discharge();
    age();
  }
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

double BatteryPack::resistance_at_half_charge() const {
  double r = 0;
  for (std::size_t k = 0; k < cells_.size(); ++k) r += weight_[k] * cells_[k].internal_resistance_at(0.5, 20.0);
  return r;
}

double BatteryPack::sub_step(double remaining, double current) const {
  double h = remaining;
  for (const CellModel& c : cells_) h = std::min(h, c.max_step_s(current, coarse_));
  double drift = std::abs(last_heat_ - heat_transfer_ * (temp_c_ - ambient_c_));
  if (drift > 0) h = std::min(h, MAX_TEMP_STEP_K * coarse_ * heat_capacity_ / drift);
  // Split what is left evenly rather than leave a sliver at the end.
  if (h < remaining) h = remaining / std::ceil(remaining / h);
  return h;
}

double BatteryPack::temp_after(double h, double heat) const {
  double t_inf = ambient_c_ + heat / heat_transfer_;
  return t_inf + (temp_c_ - t_inf) * exp_neg(heat_transfer_ / heat_capacity_ * h);
}

void BatteryPack::step(double h, double current) {
  // The cells see the temperature of the middle of the step, predicted from
  // the last step's heat (a short step's is its start's: the cells' values
  // at that temperature are kept); the pack then warms exactly for a
  // constant heat.
  double t_mid = temp_after(h / 2, last_heat_);
  if (std::abs(t_mid - temp_c_) < SAME_TEMP_K) t_mid = temp_c_;
  double heat = 0;
  for (std::size_t k = 0; k < cells_.size(); ++k) heat += weight_[k] * cells_[k].advance(h, current, t_mid);
  temp_c_ = temp_after(h, heat);
  last_heat_ = heat;
  if (current < 0) discharged_ah_ -= current * h / 3600;
}

void BatteryPack::advance(double dt_seconds, double current_amps) {
  ZEL_ASSERT(finite(dt_seconds) && dt_seconds >= 0 && finite(current_amps), "SIM");
  last_cv_current_ = -1;
  if (dt_seconds <= 0) return;
  note_current(current_amps);
  // A new current: the heat of the coming step is that of the new current.
  last_heat_ = 0;
  for (std::size_t k = 0; k < cells_.size(); ++k) last_heat_ += weight_[k] * cells_[k].heat_w(current_amps, temp_c_);
  double left = dt_seconds;
  for (int n = 1; left > 0; ++n) {
    double h = n < MAX_SUB_STEPS ? sub_step(left, current_amps) : left;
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
  int n = 0;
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
    double h = ++n < MAX_SUB_STEPS ? sub_step(left, estimate) : left;
    double i = regulated(h);
    double shorter = n < MAX_SUB_STEPS ? sub_step(left, i) : left;
    if (shorter < 0.9 * h) {
      h = shorter;
      i = regulated(h);
    }
    note_current(i);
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
