// One pack through one run of the zel-sim tool: a constant-current
// discharge to a cutoff, a constant-current charge for a time, or a
// constant-voltage charge with a current limit for a time; or a pack cycled
// many times, to see it age. The tool prints the rows as CSV; the
// validation tests read the same rows.
#pragma once

#include <string>
#include <vector>

#include "sim/battery/battery_pack.h"

namespace zel::sim {

enum class RunMode { discharge, charge, constant_voltage };

struct RunPlan {
  RunMode mode = RunMode::discharge;
  PackSpec pack;
  double current_a = 0;            // discharge: drawn (> 0); charge: put in (> 0)
  double cutoff_v_per_cell = 1.0;  // discharge ends at or below cells x this
  double hours = 0;                // charge and cv: length; discharge: longest (0: enough)
  double volts_per_cell = 0;       // cv: the regulated voltage
  double limit_a = 0;              // cv: the current limit
  double step_s = 1;               // seconds per row
};

struct RunRow {
  double seconds;
  double volts;  // pack voltage
  double ma;     // positive into the pack
  double soc;    // 0..1
  double celsius;
};

struct RunResult {
  std::vector<RunRow> rows;
  // Charge moved in Ah: delivered up to the cutoff for a discharge (its
  // last row is where the voltage reaches the cutoff, found within a
  // millisecond whatever the step), put in for the charges.
  double ah = 0;
  bool reached_cutoff = false;
  double cutoff_seconds = 0;
};

// Empty when the run can be made, else what is wrong with it.
std::string check_run(const RunPlan& plan);
// What check_run says of a time out of range.
inline constexpr const char* HOURS_RANGE = "hours must be above 0 and at most 1000";
// The plan must pass check_run.
RunResult run_pack(const RunPlan& plan);

inline constexpr const char* CSV_HEADER = "seconds,volts,mA,soc,celsius";
std::string csv_row(const RunRow& row);

// Cycling: each cycle discharges the pack by `depth` of its present
// capacity (1: to the cutoff) and charges it again as a charger would
// (nickel: 0.5 C to a voltage drop of 4 mV per cell, or 1.3 times the
// charge taken out; lead acid: 2.40 V per cell with a 0.25 C limit until
// the current falls to 0.02 C, or 16 h), each followed by an hour's rest.
inline constexpr int MAX_AGE_CYCLES = 100000;
std::string check_age(int cycles, double depth);
void cycle_pack(BatteryPack& pack, double depth);

// What a technician measures on a pack: its capacity from full at the
// rated rate (nickel 0.2 C, lead acid C/20) to the chemistry's cutoff, and
// its internal resistance at half charge and 20 C. On a copy: the pack
// itself is left as it was.
struct AgeRow {
  int cycle;
  double full_cycles;  // full-cycle equivalents of its whole life
  double mah;
  double ohms;
};
AgeRow measure_pack(const BatteryPack& pack, int cycle);
inline constexpr const char* AGE_CSV_HEADER = "cycle,full_cycles,mAh,ohms";
std::string csv_row(const AgeRow& row);

}  // namespace zel::sim
