#include "sim/unit_model.h"

#include <algorithm>
#include <cmath>

#include "platform/exit.h"

namespace zel::sim {

namespace {

constexpr double LOAD_KNEE_VOLTS = 0.33;  // a load needs 0.33 V + 1 ohm x current
constexpr double LOAD_KNEE_OHMS = 1.0;
constexpr double CHARGER_HEADROOM = 1.2;  // volts the charger loses to the supply
constexpr double SENSOR_SLOPE = 2 * 0.002265;
constexpr double HEAT_SINK_TAU_S = 120.0;
constexpr double HEAT_SINK_K_PER_W = 5.0;
constexpr double HEAT_SINK_K_PER_W_FAN = 1.5;
constexpr Micros MIN_STEP_US = 1000;      // physics moves in steps of at least 1 ms
// A change of the measuring circuit's draw below this (10 µA) moves a
// pack's voltage by microvolts: the solution stands.
constexpr double DRAIN_SETTLED_A = 1e-5;
// A reading takes the state of the last step when that is this recent: the
// packs move on over seconds, while the A/D frames come every few
// milliseconds. Switching, which changes the currents, always steps.
constexpr Micros READ_STEP_US = 20'000;
constexpr double MAX_STEP_S = 30.0;

// The largest x in [0, hi] with f(x) >= 0, for f falling in x.
template <class F>
double largest_ok(double hi, F f) {
  if (f(hi) >= 0) return hi;
  double lo = 0;
  if (f(lo) < 0) return 0;
  for (int i = 0; i < 40; ++i) {
    double mid = (lo + hi) / 2;
    (f(mid) >= 0 ? lo : hi) = mid;
  }
  return lo;
}

}  // namespace

UnitModel::UnitModel(const UnitHardware& hw, const Scenario& scenario, const FaultSchedule* faults)
    : hw_(hw), faults_(faults), ambient_c_(scenario.unit.ambient_c), noise_(scenario.unit.noise),
      rng_(scenario.unit.seed + 1) {
  if (scenario.channels[1].battery == ChannelSetup::Battery::Combined) {
    terminals_ = make_parallel_terminals(scenario.channels[0], scenario.channels[1].lead_resistance,
                                         ambient_c_, pack_seed(scenario.unit, 0));
  } else {
    for (int c = 0; c < 2; ++c)
      terminals_[c] = make_terminals(scenario.channels[c], ambient_c_, pack_seed(scenario.unit, c));
  }
  for (int c = 0; c < 2; ++c) ch_[c].heat_sink_c = ambient_c_;
  solve(0);
}

bool UnitModel::powered(Micros now) const {
  return !(faults_ && faults_->active(FaultKind::SwitchedOff, now));
}

void UnitModel::replace_terminals(int c, std::unique_ptr<Terminals> t) {
  terminals_[c] = std::move(t);
  solve(last_);
}

double UnitModel::ambient(Micros now) const {
  return faults_ ? faults_->ambient(now, ambient_c_) : ambient_c_;
}

bool UnitModel::fan_running(Micros now) const {
  return hw_.fan && (register_word() & reg::FAN) && powered(now) &&
         !(faults_ && faults_->active(FaultKind::FanFailed, now));
}

void UnitModel::set_word(std::uint16_t word, Micros now) {
  // The LEDs and the temperature select move no current: a word that
  // changes only those leaves the currents, and the packs' time line, as
  // they are. The fan cools the heat sinks from the moment it turns.
  const bool same_currents = !lost_power_ && ((word ^ word_) & (reg::CURRENT_BITS | reg::FAN)) == 0 &&
                             !(faults_ && faults_->active(FaultKind::SwitchedOff, now));
  if (same_currents) {
    word_ = word;
    return;
  }
  advance_to(now);
  word_ = word;
  lost_power_ = false;
  solve(now);
}

void UnitModel::solve(Micros now) {
  if (faults_ && faults_->active(FaultKind::SwitchedOff, now)) lost_power_ = true;
  // Without power nothing is switched on.
  const std::uint16_t word = powered(now) ? register_word() : 0;
  const double compliance = hw_.supply_volts - CHARGER_HEADROOM;
  // The shared source: two chargers on at once share it.
  int chargers = 0;
  for (int c = 0; c < 2; ++c)
    if ((word & reg::CHARGER[c]) && hw_.high_current_for != 1 - c) ++chargers;
  // One battery on both channels: each channel's current moves the voltage
  // the other one sees, so the two are solved in turn until they agree.
  const int rounds = terminals_[0]->shared() || terminals_[1]->shared() ? 4 : 1;
  for (int round = 0; round < rounds; ++round)
    for (int c = 0; c < 2; ++c) solve_channel(c, word, chargers, compliance);
}

void UnitModel::solve_channel(int c, std::uint16_t word, int chargers, double compliance) {
  const ChannelHardware& h = hw_.ch[c];
  Terminals& t = *terminals_[c];
  ChannelReadings& r = ch_[c];
  const int partner = 1 - c;
  const bool high_range = word & reg::HIGH_RANGE[c];
  // A channel wired as its partner's high-current charger has no battery
  // of its own: its load circuit drives the partner's charge current.
  const bool serves_partner = hw_.high_current_for == partner;
  const int index = reg::load_index(word, c);

  double charge_a = 0;
  if (hw_.high_current_for == c) {
    int pi = reg::load_index(word, partner);
    if (pi > 0)
      charge_a = hw_.ch[partner].high_ichg[pi] / 1000.0;
    else if (word & reg::CHARGER[partner])
      charge_a = hw_.ch[partner].high_ichg[0] / 1000.0;
  }
  if ((word & reg::CHARGER[c]) && !serves_partner && chargers > 0)
    charge_a += h.isource / 1000.0 / chargers;
  double load_set_a = (index > 0 && !serves_partner) ? h.load[index] / 1000.0 : 0.0;

  auto drain_at = [&](double u) {
    double led = (u >= 1.7 && h.led_r > 0) ? (u - 1.7) / h.led_r : 0.0;
    if (h.ibias_given) return h.bias_b / 1e9 + led + (h.bias_a > 0 ? u / (h.bias_a * 1000) : 0.0);
    const auto& a = h.attn;
    double div = high_range ? a[0] + 1.0 / (1.0 / a[1] + 1.0 / (a[2] + a[3])) : a[0] + a[1];
    return led + (div > 0 ? u / div : 0.0);
  };

  if (t.open_circuit()) {
    r.volts = charge_a > 0 ? compliance : 0.0;
    r.charge_ma = 0;
    r.load_ma = 0;
    r.drain_ma = 0;
    r.battery_ma = 0;
  } else {
    // A pack's voltage costs a model of every cell: the last one asked for
    // is kept, as the checks below ask for the same current again.
    double asked_a = 0, asked_v = 0;
    bool asked = false;
    auto volts_at = [&](double i) {
      if (!asked || i != asked_a) {
        asked_a = i;
        asked_v = t.voltage(i);
        asked = true;
      }
      return asked_v;
    };
    // The measuring circuit's draw follows the voltage, which moves little
    // between solutions: the last one serves, and is corrected below.
    double drain = drain_at(r.volts > 0 ? r.volts : volts_at(0));
    // The charger is a current source up to its compliance voltage.
    if (charge_a > 0)
      charge_a = largest_ok(charge_a, [&](double i) { return compliance - volts_at(i - drain); });
    // A load keeps its current only while the voltage allows it.
    double load_a = 0;
    if (load_set_a > 0)
      load_a = largest_ok(load_set_a, [&](double i) {
        return volts_at(charge_a - i - drain) - (LOAD_KNEE_VOLTS + LOAD_KNEE_OHMS * i);
      });
    double u = volts_at(charge_a - load_a - drain);
    const double settled = drain_at(std::max(u, 0.0));
    if (std::fabs(settled - drain) > DRAIN_SETTLED_A) {
      drain = settled;
      u = volts_at(charge_a - load_a - drain);
    }
    r.volts = std::max(u, 0.0);
    r.charge_ma = charge_a * 1000;
    r.load_ma = load_a * 1000;
    r.drain_ma = drain * 1000;
    r.battery_ma = (charge_a - load_a - drain) * 1000;
  }
  if (serves_partner) {
    // The load circuit carries the partner's high charge current.
    r.load_ma = 0;
    int pi = index;
    if (pi > 0) r.load_ma = h.high_ichg[pi];
  }
  t.carry(r.battery_ma / 1000.0);
}

void UnitModel::advance_to(Micros now) { advance_to(now, MIN_STEP_US); }

void UnitModel::advance_to(Micros now, Micros min_step) {
  if (now - last_ < min_step) return;
  if (second_observer_) {
    constexpr Micros SECOND = 1'000'000;
    for (Micros next = (last_ / SECOND + 1) * SECOND; next <= now; next += SECOND) {
      step_to(next);
      second_observer_(next);
    }
  }
  step_to(now);
}

void UnitModel::step_to(Micros now) {
  Micros dt_us = now - last_;
  if (dt_us <= 0) return;
  double left = static_cast<double>(dt_us) / 1e6;
  Micros at = last_;
  // A signal ends the program: the rest of a long catching-up is of no use.
  while (left > 0 && !pending_signal()) {
    double dt = std::min(left, MAX_STEP_S);
    // A fault that starts or ends within the step ends it there.
    if (faults_) {
      Micros change = faults_->next_change(at);
      if (change < now) dt = std::min(dt, std::max(static_cast<double>(change - at) / 1e6, 1e-3));
    }
    left -= dt;
    if (left < 1e-9) left = 0;
    double amb = ambient(at);
    bool fan = fan_running(at);
    for (int c = 0; c < 2; ++c) {
      ChannelReadings& r = ch_[c];
      terminals_[c]->set_ambient(amb);
      terminals_[c]->advance(dt, r.battery_ma / 1000.0);
      if (r.battery_ma > 0)
        r.charged_mah += r.battery_ma * dt / 3600.0;
      else
        r.discharged_mah -= r.battery_ma * dt / 3600.0;
      double power = r.volts * r.load_ma / 1000.0;
      if (hw_.high_current_for == 1 - c)
        power = std::max(0.0, hw_.supply_volts - ch_[1 - c].volts) * r.load_ma / 1000.0;
      double k = fan ? HEAT_SINK_K_PER_W_FAN : HEAT_SINK_K_PER_W;
      double target = amb + power * k;
      r.heat_sink_c += (target - r.heat_sink_c) * (1 - std::exp(-dt / HEAT_SINK_TAU_S));
    }
    at = left > 0 ? at + static_cast<Micros>(dt * 1e6) : now;
    solve(at);
  }
  last_ = now;
}

double UnitModel::battery_input_volts(int c, double u) const {
  const ChannelHardware& h = hw_.ch[c];
  const auto& a = h.attn;
  bool high = register_word() & reg::HIGH_RANGE[c];
  int range = high ? 1 : 0;
  if (a[0] <= 0 || a[1] <= 0 || a[2] <= 0 || a[3] <= 0) return u;
  double scaled = u * h.volt_scale_measured[range] / h.volt_scale_ideal[range];
  if (!high) return scaled * a[1] / (a[0] + a[1]);
  double p = 1.0 / (1.0 / a[1] + 1.0 / (a[2] + a[3]));
  double vt = scaled * p / (a[0] + p);
  return vt * a[3] / (a[2] + a[3]);
}

double UnitModel::input_volts(int input, Micros now) {
  auto current_volts = [&](int c) {
    const ChannelHardware& h = hw_.ch[c];
    double g = h.iamp_res / 1000 + 1;
    double i = ch_[c].load_ma - h.iamp_offset;
    return i * h.iamp_gain_measured / h.iamp_gain_ideal * g * h.ishunt / 1000;
  };
  auto divider = [&](double u, double ideal, double measured) {
    return u * measured / ideal * hw_.supply_r1 / (hw_.supply_r0 + hw_.supply_r1);
  };
  auto charger_volts = [&](int c) {
    double u = (register_word() & reg::CHARGER[c]) ? ch_[c].volts + 0.5 : 0.0;
    return divider(u, hw_.ch[c].charger_v_ideal, hw_.ch[c].charger_v_measured);
  };
  switch (input) {
    case 1: return battery_input_volts(0, ch_[0].volts);
    case 0: return battery_input_volts(1, ch_[1].volts);
    case 10: return current_volts(0);
    case 7: return current_volts(1);
    case 9: return charger_volts(0);
    case 4: return charger_volts(1);
    case 6: return divider(hw_.supply_volts, hw_.supply_v_ideal, hw_.supply_v_measured);
    case 8: {
      double sum = 0;
      int n = 0;
      for (int c = 0; c < 2; ++c)
        if (register_word() & reg::ACTIVE[c]) {
          sum += hw_.ch[c].temp_at_20 - (ch_[c].heat_sink_c - 20.0) * SENSOR_SLOPE;
          ++n;
        }
      return n ? sum / n : 0.0;
    }
    default:
      (void)now;
      return 0.0;
  }
}

int UnitModel::to_counts(double volts) {
  const int full = (1 << hw_.ad_bits) - 1;
  double counts = volts * full / hw_.ad_ref;
  if (noise_) {
    // A little noise, never more than half a count.
    std::uniform_real_distribution<double> d(-0.45, 0.45);
    counts += d(rng_) * d(rng_) / 0.45;
  }
  long n = std::lround(counts);
  return static_cast<int>(std::clamp<long>(n, 0, full));
}

int UnitModel::convert(int input, Micros now) {
  advance_to(now, READ_STEP_US);
  return to_counts(input_volts(input, now));
}

}  // namespace zel::sim
