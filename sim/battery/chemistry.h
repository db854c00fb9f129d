// The cell chemistries of the simulated batteries and the numbers that make
// each behave like its real counterpart. The tables themselves live in
// chemistry.cpp, each number with a note on the published behaviour it
// imitates.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace zel::sim {

// nimh_lsd: low-self-discharge NiMH, otherwise a standard NiMH cell.
enum class Chemistry { nicd, nimh, lead_acid, nimh_lsd };

// Points of the open-circuit voltage curve.
inline constexpr int OCV_POINTS = 13;

// Everything is per cell. Resistances are given for a 1 Ah cell and scale
// with 1 / capacity (a bigger cell has more plate area); heat capacity
// scales with capacity, heat transfer with capacity^(2/3) (surface).
struct ChemistryParams {
  const char* name;

  // The model's capacity between empty and full as a fraction of the rated
  // capacity, which makers state for a rate (0.2 C nickel, C/20 lead) that
  // leaves a little behind.
  double capacity_scale;

  // Open-circuit voltage at 20 °C over the reaction state of charge: the
  // middle between the charge and the discharge branch.
  std::array<double, OCV_POINTS> ocv_soc;
  std::array<double, OCV_POINTS> ocv_volts;
  double ocv_temp_coeff;  // V/K; also sets the reversible heat

  // Hysteresis: the rest voltage after a charge lies hysteresis_v above the
  // curve, after a discharge as much below; the swap takes a fraction of
  // about 1 / hysteresis_rate of the capacity. At rest it fades with
  // hysteresis_rest_h (0: it stays).
  double hysteresis_v;
  double hysteresis_rate;
  double hysteresis_rest_h;

  // Resistances of a 1 Ah cell at 20 °C and half charge (ohm x Ah): the
  // ohmic part, the fast (charge transfer, settled within seconds) and the
  // slow (diffusion) polarisation, with their time constants.
  double r_ohmic;
  double r_fast;
  double tau_fast_s;
  double r_slow;
  double tau_slow_s;
  // Resistance rise towards empty and towards full: 1 + rise x exp(-d/width)
  // with d the distance from that end, normalised to 1 at half charge.
  double r_empty_rise;
  double r_empty_width;
  double r_full_rise;
  double r_full_width;
  double r_temp_coeff;  // fractional fall per K of warming

  // Two-well kinetic capacity: a fraction well_fraction of the charge is at
  // the plates, the rest reaches them at well_rate_per_h x the level
  // difference. 1 means a single well (no rate effect from it).
  double well_fraction;
  double well_rate_per_h;
  double well_temp_coeff;  // fractional rise of the rate per K

  // The main reaction slows down near the ends: at most accept x (1 - soc)
  // x capacity per hour on charge and accept x soc on discharge; the rest
  // of a charge current goes into the side reaction (gassing, oxygen
  // recombination), the rest of a discharge current reverses the cell.
  double accept_charge_per_h;
  double accept_discharge_per_h;

  // Side reaction: the current the electrode supports near full,
  // side_ref_c x capacity x exp((soc - 1) / side_width), rising by e every
  // side_temp_efold_k; its overpotential side_slope_v x ln(1 + I_side / I0)
  // with I0 = side_i0_c x capacity, rising by e every side_i0_efold_k (so
  // the overpotential falls by side_slope_v / side_i0_efold_k per K).
  // The electrode potential rises with the charge current, and oxygen
  // evolution with it: the side current scales as (I / 0.1 C)^side_rate_exp.
  double side_ref_c;
  double side_width;
  double side_temp_efold_k;
  double side_rate_exp;
  double side_slope_v;
  double side_i0_c;
  double side_i0_efold_k;
  // Oxygen reduced at the negative electrode depolarises it: the cell
  // voltage falls by this much per C of side current. It outgrows the side
  // reaction's own overpotential only at fast rates, which is why a fast
  // charge shows a voltage drop at its end and a slow one does not.
  double side_recombination_v;
  // Lead acid: the charge reaction and gassing share one overpotential,
  // side_slope_v x ln(1 + I / (I0 + M)), and the current in that
  // proportion, with M = main_rate_c x capacity x (1 - soc)^main_rate_exp,
  // rising by e every main_temp_efold_k. 0: nickel's split above.
  double main_rate_c;
  double main_rate_exp;
  double main_temp_efold_k;

  double self_discharge_per_day;  // fraction of the charge at 20 °C
  // In the cold part of the charge is out of reach of a discharge (slow
  // diffusion in the electrodes and the electrolyte): cold_floor of the
  // capacity at 0 °C, as ((20 - T) / 20)^cold_floor_exp below 20 °C. It is
  // there again once the cell is warm.
  double cold_floor;
  double cold_floor_exp;
  // Likewise under a heavy load: rate_floor x sqrt(discharge current / C)
  // of the capacity (diffusion in the hydride; it comes back at rest).
  double rate_floor;
  double reversal_v;              // voltage of a reversed cell at no current

  double heat_capacity_j_per_k_ah;
  double heat_transfer_w_per_k;  // of a 1 Ah cell in still air

  double default_cutoff_v;  // per cell, for a discharge

  // Ageing with full-cycle equivalents (the charge discharged / the rated
  // capacity): the capacity falls to 80 % after cycles_to_80, exponentially;
  // the resistance rises with the plate area lost (as 1 / capacity) and on
  // top of that by resistance_rise times the fraction of the capacity lost.
  double cycles_to_80;
  double resistance_rise;
  // Voltage depression (NiCd): after repeated shallow discharges the part of
  // the charge they never reached discharges at up to memory_v less.
  double memory_v;
};

const ChemistryParams& chemistry_params(Chemistry chemistry);

// "nicd", "nimh", "nimh-lsd", "lead" (also "lead_acid", "pb"), any case.
std::optional<Chemistry> parse_chemistry(std::string_view text);
const char* chemistry_name(Chemistry chemistry);
// The name parse_chemistry reads: "nicd", "nimh", "nimh-lsd", "lead".
const char* chemistry_key(Chemistry chemistry);

}  // namespace zel::sim
