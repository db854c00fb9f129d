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
    "NiCd",
    // Rated at 0.2 C to 1.0 V; a few per cent remain below that.
    1.02,
    // Flat plateau around 1.25 V, a steep rise in the last few per cent
    // (the positive plate fills) and the collapse below 5 %.
    {0.0, 0.02, 0.05, 0.10, 0.20, 0.35, 0.50, 0.65, 0.80, 0.90, 0.95, 0.98, 1.0},
    {1.00, 1.12, 1.20, 1.245, 1.275, 1.292, 1.305, 1.318, 1.335, 1.355, 1.372, 1.39, 1.41},
    // About -0.5 mV/K: the charge reaction takes up heat (a NiCd cell cools
    // a little early in a slow charge).
    -0.0005,
    // The charge and discharge branches lie about 40 mV apart.
    0.06, 20.0, 0.0,
    // AA 1000 mAh: about 15-20 mOhm dc, most of it ohmic.
    0.013, 0.004, 2.0, 0.006, 300.0,
    // Resistance doubles towards empty, rises a little when full.
    1.0, 0.06, 0.2, 0.05,
    // About -2 %/K: roughly double at -15 °C.
    0.02,
    // Nickel plates are thin: no marked rate effect beyond resistance.
    1.0, 0.0, 0.0,
    // Fast-charge cells take 1 C until the last 5 %.
    20.0, 20.0,
    // Oxygen evolution starts around 80 % at 0.1 C; it is strongly
    // temperature activated (charge acceptance falls off above 40 °C). Its
    // overpotential falls about 3 mV/K with warming: the familiar -dV at
    // the end of a fast charge, with the warming from oxygen recombination.
    0.05, 0.10, 10.0, 0.8, 0.030, 0.02, 6.0,
    // Self-discharge about 15 % a month.
    0.005,
    // A reversed nickel cell sits at about -0.2 V.
    -0.2,
    // AA NiCd: about 24 g at roughly 1 J/(g K), 0.045 W/K to still air.
    20.0, 0.045,
    1.0,
};

const ChemistryParams NIMH = {
    "NiMH",
    1.02,
    // Plateau a little higher and less flat than NiCd; steep ends alike.
    {0.0, 0.02, 0.05, 0.10, 0.20, 0.35, 0.50, 0.65, 0.80, 0.90, 0.95, 0.98, 1.0},
    {1.00, 1.12, 1.19, 1.235, 1.268, 1.292, 1.306, 1.320, 1.340, 1.360, 1.378, 1.395, 1.41},
    // Small entropy term: the charge gives off heat on balance.
    -0.0001,
    // Marked hysteresis of the nickel hydroxide / hydride pair: the charge
    // and discharge branches lie about 80-90 mV apart.
    0.05, 20.0, 0.0,
    // AA 2000 mAh: about 25-30 mOhm dc.
    0.032, 0.010, 2.0, 0.016, 300.0,
    1.0, 0.06, 0.2, 0.05,
    // Roughly 1.4 times at 0 °C.
    0.015,
    1.0, 0.0, 0.0,
    10.0, 20.0,
    // Oxygen evolution like NiCd; the hydride electrode keeps the
    // overpotential's temperature fall smaller, so the -dV is smaller.
    0.05, 0.10, 12.0, 0.3, 0.015, 0.023, 15.0,
    // Self-discharge about 25 % a month.
    0.008,
    -0.2,
    // AA NiMH: about 28 g, 1.1 J/(g K); same can size as a 1 Ah NiCd.
    16.0, 0.028,
    1.0,
};

const ChemistryParams LEAD_ACID = {
    "lead acid",
    // Rated at C/20 to 1.75 V per cell.
    1.05,
    // Rest voltage nearly linear in acid concentration: about 1.97 V per
    // cell empty to 2.13 V full (11.8 V to 12.8 V a block). The drop below
    // 10 % is the acid at the plates running out under load.
    {0.0, 0.02, 0.05, 0.10, 0.20, 0.35, 0.50, 0.65, 0.80, 0.90, 0.95, 0.98, 1.0},
    {1.70, 1.86, 1.93, 1.965, 1.99, 2.02, 2.05, 2.075, 2.10, 2.115, 2.122, 2.127, 2.13},
    // +0.2 mV/K: the charge gives off heat.
    0.0002,
    // Surface charge after a charge, fading over hours.
    0.02, 10.0, 4.0,
    // 12 V 7 Ah: about 30-40 mOhm dc a block.
    0.028, 0.010, 2.0, 0.020, 600.0,
    // Resistance rises steadily as the acid is used up.
    0.8, 0.3, 0.0, 0.05,
    0.017,
    // Acid diffusion into the plates limits the usable capacity at high
    // rates: about 85 % at C/5 and 60 % at 1 C of the C/20 figure (a
    // Peukert exponent of about 1.1-1.15).
    0.45, 0.30, 0.02,
    4.0, 20.0,
    // Gassing sets in near full; the float current doubles every 10 K and
    // rises about 8 times per 0.12 V per cell. Float charge voltage
    // compensation of -3 to -4 mV/K per cell follows from it.
    0.002, 0.05, 14.4, 0.0, 0.060, 0.00006, 14.4,
    // Self-discharge about 3 % a month.
    0.001,
    -0.3,
    // 12 V 7 Ah block: 2.6 kg at about 0.85 J/(g K), 0.6 W/K to still air.
    52.0, 0.046,
    1.75,
};

}  // namespace

const ChemistryParams& chemistry_params(Chemistry chemistry) {
  switch (chemistry) {
    case Chemistry::nicd:
      return NICD;
    case Chemistry::nimh:
      return NIMH;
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
  if (lower == "lead" || lower == "lead_acid" || lower == "pb") return Chemistry::lead_acid;
  return std::nullopt;
}

const char* chemistry_name(Chemistry chemistry) { return chemistry_params(chemistry).name; }

}  // namespace zel::sim
