#include "sim/battery/chemistry.h"

#include <cctype>
#include <string>

namespace zel::sim {

namespace {

// The shapes follow the typical curves in the cell makers' handbooks and
// application notes (discharge curves at several rates, charge curves at
// 0.1 C and 1 C with voltage and temperature, open-circuit voltage over
// state of charge, internal resistance over charge and temperature). The
// numbers are chosen so that an AA-size nickel cell and a 12 V 7 Ah
// sealed lead-acid block land on those curves.

const ChemistryParams NICD = {
    .name = "NiCd",
    // Rated at 0.2 C to 1.0 V; a few per cent remain below that.
    .capacity_scale = 1.02,
    // Flat plateau around 1.25-1.3 V, a steep rise in the last few per cent
    // (the positive plate fills) and the collapse below 5 %.
    .ocv_soc = {0.0, 0.02, 0.05, 0.10, 0.20, 0.35, 0.50, 0.65, 0.80, 0.90, 0.95, 0.98, 1.0},
    .ocv_volts = {1.00, 1.12, 1.20, 1.245, 1.275, 1.292, 1.305, 1.318, 1.335, 1.354, 1.376, 1.389,
                  1.403},
    // About -0.5 mV/K: the charge reaction takes up heat (a NiCd cell cools
    // a little in the first part of a charge).
    .ocv_temp_coeff = -0.0005,
    // A slow charge runs at about 1.40 V, a slow discharge at 1.25 V: the
    // nickel electrode's branches lie about 120 mV apart.
    .hysteresis_v = 0.06,
    .hysteresis_rate = 20.0,
    .hysteresis_rest_h = 0.0,
    // AA 1000 mAh: about 15-20 mOhm dc, most of it ohmic.
    .r_ohmic = 0.013,
    .r_fast = 0.004,
    .tau_fast_s = 2.0,
    .r_slow = 0.006,
    .tau_slow_s = 300.0,
    // Resistance doubles towards empty, rises a little when full.
    .r_empty_rise = 1.0,
    .r_empty_width = 0.06,
    .r_full_rise = 0.2,
    .r_full_width = 0.05,
    // Roughly double at -15 °C.
    .r_temp_coeff = 0.02,
    // Thin sintered plates: no marked rate effect beyond resistance.
    .well_fraction = 1.0,
    .well_rate_per_h = 0.0,
    .well_temp_coeff = 0.0,
    // Fast-charge cells take 1 C until the last 3 %.
    .accept_charge_per_h = 36.8,
    .accept_discharge_per_h = 20.0,
    // Oxygen evolution takes a share of a slow charge from half full on (a
    // 0.1 C charge needs about 140 % put in), much less of a fast one (1 C
    // peaks after about 105 %); it is temperature activated (charge
    // acceptance falls off in a hot cell). Oxygen recombining at the
    // cadmium electrode pulls the voltage down once the side current
    // passes about 0.1 C: the marked -dV at the end of a fast charge, with
    // the temperature rising about 1 K/min, and none at 0.1 C.
    .side_ref_c = 0.0676,
    .side_width = 0.289,
    .side_temp_efold_k = 28.9,
    .side_rate_exp = 0.218,
    .side_slope_v = 0.01495,
    .side_i0_c = 0.019,
    .side_i0_efold_k = 92.0,
    .side_recombination_v = 0.12,
    .main_rate_c = 0.0,
    .main_rate_exp = 1.0,
    .main_temp_efold_k = 10.0,
    // About 10 % a month.
    .self_discharge_per_day = 0.0035,
    // About 92 % of the capacity at 0 °C, 85 % at -10 °C.
    .cold_floor = 0.08,
    .cold_floor_exp = 1.5,
    .rate_floor = 0.0,
    // A reversed nickel cell sits at about -0.2 V.
    .reversal_v = -0.2,
    // AA NiCd: about 23 g at roughly 0.9 J/(g K), 0.045 W/K to still air.
    .heat_capacity_j_per_k_ah = 20.0,
    .heat_transfer_w_per_k = 0.045,
    .default_cutoff_v = 1.0,
    // 80 % after 1000 full cycles; the resistance about 1.5 times by then
    // (less plate area, and the separator drying out).
    .cycles_to_80 = 1000,
    .resistance_rise = 1.0,
    // The second plateau of a cell cycled shallow lies up to 60 mV lower.
    .memory_v = 0.06,
};

const ChemistryParams NIMH = {
    .name = "NiMH",
    // Rated at 0.2 C to 1.0 V, which a new cell exceeds by a few per cent.
    .capacity_scale = 1.06,
    // Plateau a little higher and less flat than NiCd; steep ends alike.
    .ocv_soc = {0.0, 0.02, 0.05, 0.10, 0.20, 0.35, 0.50, 0.65, 0.80, 0.90, 0.95, 0.98, 1.0},
    .ocv_volts = {1.00, 1.12, 1.19, 1.235, 1.268, 1.292, 1.306, 1.320, 1.340, 1.381, 1.407, 1.413,
                  1.419},
    // Small entropy term: the charge gives off heat on balance.
    .ocv_temp_coeff = -0.0001,
    // Marked hysteresis of the nickel hydroxide / hydride pair: the charge
    // and discharge branches lie about 100 mV apart.
    .hysteresis_v = 0.05,
    .hysteresis_rate = 20.0,
    .hysteresis_rest_h = 0.0,
    // AA 2000 mAh: about 20-30 mOhm dc.
    .r_ohmic = 0.032,
    .r_fast = 0.010,
    .tau_fast_s = 2.0,
    .r_slow = 0.016,
    .tau_slow_s = 300.0,
    .r_empty_rise = 1.0,
    .r_empty_width = 0.06,
    .r_full_rise = 0.2,
    .r_full_width = 0.05,
    // Roughly 1.35 times at 0 °C.
    .r_temp_coeff = 0.015,
    .well_fraction = 1.0,
    .well_rate_per_h = 0.0,
    .well_temp_coeff = 0.0,
    // Takes 1 C until the last 5 %; the hydride electrode gives up its
    // charge less readily than cadmium near empty (1 C gives about 91 % of
    // the 0.2 C capacity).
    .accept_charge_per_h = 19.9,
    .accept_discharge_per_h = 45.0,
    // Oxygen evolution takes a third of a 0.1 C charge (which needs 150-160 %
    // put in) but little of a fast one (1 C peaks after about 103 %). Oxygen
    // recombining at the hydride electrode pulls the voltage down once the
    // side current passes about 0.15 C: a -dV of 5-10 mV at 0.5-1 C while
    // the cell warms about 1 K/min, none usable at 0.1 C.
    .side_ref_c = 0.0677,
    .side_width = 0.2885,
    .side_temp_efold_k = 25.5,
    .side_rate_exp = 0.09,
    .side_slope_v = 0.0052,
    .side_i0_c = 0.0162,
    .side_i0_efold_k = 109.0,
    .side_recombination_v = 0.0885,
    .main_rate_c = 0.0,
    .main_rate_exp = 1.0,
    .main_temp_efold_k = 10.0,
    // About 20-25 % a month.
    .self_discharge_per_day = 0.008,
    // About 91 % of the capacity at 0 °C, 84 % at -10 °C.
    .cold_floor = 0.09,
    .cold_floor_exp = 1.5,
    .rate_floor = 0.09,
    .reversal_v = -0.2,
    // AA NiMH: about 28 g at 1.1 J/(g K); the same can as a 1 Ah NiCd.
    .heat_capacity_j_per_k_ah = 16.0,
    .heat_transfer_w_per_k = 0.028,
    .default_cutoff_v = 1.0,
    // 80 % after 500 full cycles; the resistance about 1.5 times by then.
    .cycles_to_80 = 500,
    .resistance_rise = 1.0,
    .memory_v = 0.0,
};

// Low-self-discharge NiMH: a standard cell whose separator and hydride alloy
// hold the charge for months, about 15 % a year.
const ChemistryParams NIMH_LSD = [] {
  ChemistryParams p = NIMH;
  p.name = "NiMH LSD";
  p.self_discharge_per_day = 0.000445;
  return p;
}();

const ChemistryParams LEAD_ACID = {
    .name = "lead acid",
    // Rated at C/20 to 1.75 V per cell.
    .capacity_scale = 1.05,
    // Rest voltage nearly linear in acid concentration: about 1.97 V per
    // cell empty to 2.13 V full (11.8 V to 12.8 V a block). The drop below
    // 10 % is the acid at the plates running out under load.
    .ocv_soc = {0.0, 0.02, 0.05, 0.10, 0.20, 0.35, 0.50, 0.65, 0.80, 0.90, 0.95, 0.98, 1.0},
    .ocv_volts = {1.70, 1.86, 1.93, 1.965, 1.99, 2.02, 2.05, 2.075, 2.10, 2.115, 2.122, 2.127,
                  2.13},
    // +0.2 mV/K: the charge gives off heat.
    .ocv_temp_coeff = 0.0002,
    // Surface charge after a charge, fading over hours.
    .hysteresis_v = 0.02,
    .hysteresis_rate = 10.0,
    .hysteresis_rest_h = 4.0,
    // 12 V 7 Ah: about 30-40 mOhm dc a block.
    .r_ohmic = 0.028,
    .r_fast = 0.010,
    .tau_fast_s = 2.0,
    .r_slow = 0.020,
    .tau_slow_s = 600.0,
    // Resistance rises steadily as the acid is used up.
    .r_empty_rise = 0.8,
    .r_empty_width = 0.3,
    .r_full_rise = 0.0,
    .r_full_width = 0.05,
    .r_temp_coeff = 0.017,
    // Acid diffusion into the plates limits the usable capacity at high
    // rates: about 85 % at C/5 and 55 % at 1 C of the C/20 figure (a
    // Peukert exponent of about 1.13 between C/20 and C/5). Diffusion is
    // slower in the cold.
    .well_fraction = 0.45,
    .well_rate_per_h = 0.30,
    .well_temp_coeff = 0.01,
    .accept_charge_per_h = 4.0,  // unused: the shared overpotential below
    .accept_discharge_per_h = 20.0,
    // Charge and gassing at one overpotential (see main_rate_c). A full
    // block at 2.275 V per cell takes about 1 mA per Ah at 25 °C; that
    // doubles every 10 K and rises about 16 times per 0.125 V per cell, so
    // that a charge voltage of +3 mV/K per cell below 20 °C keeps it. At
    // 2.40 V the charge current falls to about C/100 within 12 h, and a
    // recharge of 16 h puts in 1.15-1.2 times what the discharge took out.
    .side_ref_c = 0.0,
    .side_width = 0.05,
    .side_temp_efold_k = 14.4,
    .side_rate_exp = 0.0,
    .side_slope_v = 0.045,
    .side_i0_c = 0.000027,
    .side_i0_efold_k = 14.4,
    .side_recombination_v = 0.0,
    // The charge reaction slows as the sulphate runs out near full, and
    // much more in the cold: charged at the 20 °C voltage, a block at 0 °C
    // stays short of full.
    .main_rate_c = 0.015,
    .main_rate_exp = 1.5,
    .main_temp_efold_k = 8.0,
    // About 3 % a month.
    .self_discharge_per_day = 0.001,
    // About 85 % of the 25 °C capacity at 0 °C.
    .cold_floor = 0.13,
    .cold_floor_exp = 1.5,
    .rate_floor = 0.0,
    .reversal_v = -0.3,
    // 12 V 7 Ah block: 2.6 kg at about 0.85 J/(g K), 0.55 W/K to still air.
    .heat_capacity_j_per_k_ah = 52.0,
    .heat_transfer_w_per_k = 0.046,
    .default_cutoff_v = 1.75,
    // Deep cycling wears lead acid fast: 80 % after about 300 full cycles.
    .cycles_to_80 = 300,
    .resistance_rise = 1.0,
    .memory_v = 0.0,
};

}  // namespace

const ChemistryParams& chemistry_params(Chemistry chemistry) {
  switch (chemistry) {
    case Chemistry::nicd:
      return NICD;
    case Chemistry::nimh:
      return NIMH;
    case Chemistry::nimh_lsd:
      return NIMH_LSD;
    case Chemistry::lead_acid:
      break;
  }
  return LEAD_ACID;
}

std::optional<Chemistry> parse_chemistry(std::string_view text) {
  std::string lower;
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "nicd") return Chemistry::nicd;
  if (lower == "nimh") return Chemistry::nimh;
  if (lower == "nimh-lsd" || lower == "nimh_lsd" || lower == "lsd") return Chemistry::nimh_lsd;
  if (lower == "lead" || lower == "lead_acid" || lower == "pb") return Chemistry::lead_acid;
  return std::nullopt;
}

const char* chemistry_name(Chemistry chemistry) { return chemistry_params(chemistry).name; }

const char* chemistry_key(Chemistry chemistry) {
  switch (chemistry) {
    case Chemistry::nicd:
      return "nicd";
    case Chemistry::nimh:
      return "nimh";
    case Chemistry::nimh_lsd:
      return "nimh-lsd";
    case Chemistry::lead_acid:
      break;
  }
  return "lead";
}

}  // namespace zel::sim
