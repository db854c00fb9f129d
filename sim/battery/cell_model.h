// One simulated cell. Its state is the charge (in two wells where acid or
// electrolyte diffusion limits the usable capacity), the fast and the slow
// polarisation, the hysteresis between the charge and the discharge branch,
// and what its history left: the voltage depression of repeated shallow
// discharges. The current splits between the main reaction and, near the
// ends, the side reaction (gassing, oxygen recombination) or reversal. The
// temperature is the pack's: one thermal mass, kept by BatteryPack.
//
// Currents are in amperes, positive into the cell (charging).
#pragma once

#include <array>
#include <cmath>

#include "sim/battery/chemistry.h"

namespace zel::sim {

// exp(-x) for x >= 0; a short step's small x by its series (to 2 parts in
// 10^9), which costs a fraction of the library's exp.
inline double exp_neg(double x) {
  if (x < 0.1) return 1 - x * (1 - x / 2 * (1 - x / 3 * (1 - x / 4 * (1 - x / 5))));
  return std::exp(-x);
}

class CellModel {
 public:
  // soc 0..1; resistance_scale multiplies every resistance of the
  // chemistry's cell of this capacity.
  CellModel(const ChemistryParams& params, double capacity_ah, double soc,
            double resistance_scale = 1.0);

  double capacity_ah() const { return capacity_; }
  double soc() const;          // all the charge, 0..1
  double surface_soc() const;  // the plates' level: voltage and acceptance follow it

  // Rest voltage at the present state: the curve plus hysteresis, without
  // the polarisation.
  double open_circuit_voltage(double temp_c) const;
  // Ohmic plus fast polarisation resistance (what a load step shows after a
  // few seconds), at the present state or at a given surface charge.
  double internal_resistance(double temp_c) const;
  double internal_resistance_at(double soc, double temp_c) const;
  double resistance_scale() const { return r_scale_; }
  void set_resistance_scale(double scale) {
    r_scale_ = scale;
    level_.s = -1;  // the kept values went with it
  }
  // A new capacity (ageing), keeping the state of charge.
  void set_capacity(double ah);

  // The voltage with this current flowing now: the ohmic part and the
  // reaction split follow the current at once, the polarisation keeps its
  // present value.
  double terminal_voltage(double current, double temp_c) const;
  // What a meter reads with this current flowing now. The same, except that
  // the side reaction's overpotential sits on the electrode and follows the
  // current only over the fast time constant: a charger switched off for a
  // reading of a few milliseconds, or pulsed in ticks, leaves it standing.
  double voltage_seen(double current, double temp_c) const;
  // The voltage at the end of h seconds at this current, the polarisation
  // having moved on (what a regulated source settles against).
  double voltage_after(double h, double current, double temp_c) const;
  // Heat in watts at this current now (losses, side reaction, entropy).
  double heat_w(double current, double temp_c) const;

  // Advances h seconds at a constant current and temperature and returns the
  // mean heat in watts over them. Callers keep h within max_step_s.
  double advance(double h, double current, double temp_c);
  // The longest step over which the state stays close to linear; `coarse`
  // lets it be that many times longer.
  double max_step_s(double current, double coarse = 1) const;

  // -1 discharge branch .. 1 charge branch.
  double hysteresis() const { return hyst_; }
  void set_hysteresis(double h);
  // The voltage depression: its depth 0..1 (of the chemistry's memory_v)
  // and the state of charge below which it shows.
  double memory() const { return memory_; }
  double memory_level() const { return memory_level_; }
  void set_memory(double depth, double level);
  // A discharge has ended (a charge begins): a shallow one deepens the
  // voltage depression at the level it reached, a full one (down to 5 %)
  // undoes most of it.
  void end_discharge();

 private:
  struct Split {
    double main = 0;      // into the charge
    double side = 0;      // gassing / recombination on charge (>= 0)
    double reversal = 0;  // over-discharge (<= 0)
  };
  Split split(double current, double s, double temp_c) const;
  double ocv(double s) const;
  double shape(double s) const;
  double temp_factor(double temp_c) const;
  // The voltage; without the side reaction's part when `side` is false.
  double voltage(double current, const Split& sp, double s, double temp_c, double v_fast,
                 double v_slow, double hyst, bool side = true) const;
  // The side reaction's part of the voltage; at_level must hold (s, temp_c).
  double side_overpotential(const Split& sp) const;
  double self_discharge_a(double temp_c) const;
  // Moves the wells on by h seconds with net current i; returns the new
  // surface level without changing the state when commit is false.
  double move_wells(double h, double i, double temp_c, bool commit);

  const ChemistryParams* p_;
  double capacity_;  // Ah
  double r_scale_;
  std::array<double, OCV_POINTS> ocv_slope_{};
  double shape_norm_ = 1;
  double y1_ = 0;  // Ah at the plates
  double y2_ = 0;  // Ah in the bound well
  double v_fast_ = 0;
  double v_slow_ = 0;
  double hyst_ = 0;
  double i_electrode_ = 0;  // A: the current as the electrode has followed it
  double memory_ = 0;
  double memory_level_ = 0;
  // The discharge since the last charge: where it started and how deep it went.
  double top_soc_ = 0;
  double low_soc_ = 0;

  // What depends only on the temperature. The pack's temperature moves by
  // tiny amounts from step to step: within NEAR_TEMP_K of the last exact
  // values their exponentials are taken to second order (to a few parts in
  // 10^9).
  struct AtTemp {
    double temp_c = -1000;
    double tf = 1;       // resistance factor
    double ocv_t = 0;    // the open-circuit voltage's temperature term
    double tn_t = 0;     // and the thermoneutral voltage's
    double side_t = 1;   // the side reaction's onset factor
    double i0 = 0;       // the side reaction's exchange current
    double main_t = 1;   // lead acid: the charge reaction's factor
    double floor = 0;    // the charge out of reach in the cold, 0..1
    double sd_t = 1;     // self-discharge factor
  };
  const AtTemp& at_temp(double temp_c) const;
  mutable AtTemp anchor_, temp_;

  // What depends only on the surface level and the temperature, kept for
  // as long as both stay: the solver asks a pack for its voltage at many
  // currents between two steps of the state.
  struct AtLevel {
    double s = -1, temp_c = -1000;
    double rk = 0;            // resistance per unit of the chemistry's figures
    double ocv_shape_r0 = 0;  // ohmic resistance at this level
    double e = 0;             // ocv(s) + the temperature term, less any depression
    double tn = 0;            // the thermoneutral voltage of the main reaction
    double side_base = -1;    // the side reaction's onset current, before the rate term (-1: not yet)
    double side_t = 1;
    double i0 = 0;            // the side reaction's exchange current
    double i0_main = 0;       // lead acid: I0 + M of the shared overpotential
    double floor = 0;         // the charge out of reach in the cold, 0..1
    double held_i = 0, held_v = 0;  // side overpotential of i_electrode_
    bool held = false;
  };
  const AtLevel& at_level(double s, double temp_c) const;
  mutable AtLevel level_;
  // The rate term of the side reaction for the last two charge currents asked.
  double rate_factor(double current) const;
  mutable double rate_i_[2] = {-1, -1}, rate_f_[2] = {1, 1};
  mutable int last_rate_ = 0;
  // exp(-h / tau) of the last step length.
  mutable double step_h_ = -1, step_ef_ = 1, step_es_ = 1;
};

}  // namespace zel::sim
