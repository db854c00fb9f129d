// A simulated battery pack: N cells in series that differ a little, as the
// cells of a real pack do (one of them may be a weak one), sharing one
// thermal mass that cools to the ambient air. It ages with the cycles it
// goes through, and a pack with a history starts from its PackState.
//
// How the simulated unit uses it:
//   if (std::string why = check_pack(setup); !why.empty()) ...refuse the scenario
//   BatteryPack pack(setup);
//   each time step:   v = pack.terminal_voltage(i);   // i flows now
//                     pack.advance(dt, i);            // then time moves on
// Currents are in amperes, positive into the pack (charging), negative for
// a load. Voltages are the pack's, between its terminals; the leads'
// resistance is not part of the pack. advance takes any step from
// milliseconds to minutes (it sub-steps internally) and gives the same
// course whatever the step. The ohmic part of the voltage follows a
// current change at once; the polarisation settles within seconds (fast
// part) and minutes (slow part). A source that regulates a voltage rather
// than a current uses current_for_voltage for the present current and
// advance_at_voltage to move time on.
//
// The pack's own temperature is internal to the simulation: the unit has
// no input that reads it. temperature_c is there for the zel-sim tool and
// the tests; set_ambient is how a hot room reaches the pack.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/battery/cell_model.h"
#include "sim/battery/chemistry.h"
#include "sim/battery/pack_state.h"

namespace zel::sim {

// One cell that differs from the others (an aged or unmatched cell).
struct WeakCell {
  int index = 0;                 // 0 .. cells-1
  double capacity_factor = 1.0;  // its capacity / the others', (0, 1]
  std::optional<double> soc;     // its own starting charge, 0..1; else the pack's
};

struct PackSpec {
  Chemistry chemistry = Chemistry::nimh;
  int cells = 1;                     // 1 .. MAX_PACK_CELLS, in series
  double rated_capacity_mah = 1000;  // the maker's figure for one cell
  double initial_soc = 1.0;          // 0 empty .. 1 full
  double initial_temp_c = 20.0;
  double ambient_c = 20.0;
  std::optional<WeakCell> weak_cell;
  // The whole pack's internal resistance at half charge and 20 °C, in ohms,
  // as a ΔV/ΔI between two load currents a few seconds after each step
  // shows it (ohmic plus fast polarisation). The chemistry's shape over
  // charge and temperature is kept, and the slow polarisation scales with
  // it. Without it the chemistry's figure for the capacity applies.
  std::optional<double> internal_resistance_ohm;
  // The cells' capacities and resistances differ from the pack's figures by
  // this standard deviation (0.02: 2 %), drawn from `seed`; a cell with less
  // capacity also has the more resistance, in proportion.
  double spread = 0;
  unsigned seed = 1;
  // A pack with a history: this one, its charge and cycles as they were
  // (the fields above then serve only for the temperatures).
  std::optional<PackState> state;
};

inline constexpr int MAX_PACK_CELLS = 60;
inline constexpr double MAX_SPREAD = 0.2;

// Empty when such a pack can be built, else what is wrong with it.
std::string check_pack(const PackSpec& setup);

class BatteryPack {
 public:
  // The setup must pass check_pack.
  explicit BatteryPack(const PackSpec& setup);

  // Moves time on by dt seconds (>= 0) with this current flowing.
  void advance(double dt_seconds, double current_amps);
  // The pack voltage with this current flowing now.
  double terminal_voltage(double current_amps) const;
  // What a meter reads with this current flowing now: the side reaction's
  // part of the voltage follows the current over seconds (see CellModel),
  // so a charger off for a reading or pulsed in ticks leaves it standing.
  double voltage_seen(double current_amps) const;
  // The current, 0 .. limit_amps, that a source regulated at `volts` drives
  // into the pack now (0 when the pack is above it: a charger does not
  // sink current).
  double current_for_voltage(double volts, double limit_amps) const;
  // Holds the pack at `volts` (current limit limit_amps) for dt seconds,
  // the regulation following the pack within the step, and returns the
  // mean current. Stable for any dt: it solves each sub-step implicitly.
  double advance_at_voltage(double dt_seconds, double volts, double limit_amps);

  double soc() const;  // mean over the cells, 0..1
  // The pack as it is now, to be written back (`saved` left unset).
  PackState state() const;
  // Full-cycle equivalents so far: the charge discharged / rated.
  double cycles() const;
  double temperature_c() const { return temp_c_; }
  double open_circuit_voltage() const;  // rest voltage now, without polarisation
  double internal_resistance() const;   // ohmic plus fast part now, ohms
  // The same at half charge and 20 °C: the figure a scenario's resistance
  // gives, and that ageing raises.
  double resistance_at_half_charge() const;
  void set_ambient(double celsius) { ambient_c_ = celsius; }
  double ambient_c() const { return ambient_c_; }

  const PackSpec& setup() const { return setup_; }
  int cells() const { return cell_count_; }
  const CellModel& cell(int index) const;
  // The capacity the cycles have left, as a fraction of new.
  double capacity_left() const;
  // Sub-steps this many times longer (1: the normal): for cycling a pack
  // hundreds of times, where the course of each cycle matters less than
  // where it ends.
  void set_coarse(double factor) { coarse_ = factor; }

 private:
  double sub_step(double remaining, double current) const;
  void step(double h, double current);
  // The pack temperature h seconds on with this heat.
  double temp_after(double h, double heat) const;
  // Follows the current: a charge that begins after a discharge ends a
  // cycle, which ages the cells.
  void note_current(double current);
  void age();

  PackSpec setup_;
  const ChemistryParams* params_;
  // A pack is modelled as at most two groups of cells: the weakest cell and
  // the rest, each group once, with the number of cells it stands for. Cells
  // that differ less than that are averaged into their group.
  std::vector<CellModel> cells_;
  std::vector<double> weight_;
  // Per group, its capacity (Ah) and resistance scale when new.
  std::vector<double> new_ah_, new_r_;
  // Per cell, as made: the state file keeps them.
  std::vector<double> capacity_factor_, resistance_factor_;
  int cell_count_ = 0;
  int weak_index_ = -1;
  double rated_ah_ = 1;
  double cycles_before_ = 0;  // full-cycle equivalents of the runs before
  double discharged_ah_ = 0;  // since this pack was made
  bool discharging_ = false;
  double coarse_ = 1;
  double temp_c_;
  double ambient_c_;
  double heat_capacity_;         // J/K
  double heat_transfer_;         // W/K
  double last_heat_ = 0;         // W, of the last sub-step
  double last_cv_current_ = -1;  // A, the last regulated current; -1 none
};

}  // namespace zel::sim
