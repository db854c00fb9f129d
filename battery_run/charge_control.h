// The charge phases of a position: the quick charge with its seven
// terminations, the standard charge that follows it, and the slow
// regulation that holds a constant-voltage charge at its float voltage.
#pragma once

#include <cstdint>

#include "battery_run/battery_run.h"

namespace zel {

// Why a quick charge ended, the row of QC_EXIT_CODE.
enum QuickExit : int {
  QC_NONE = 0,
  QC_FORCED = 1,         // "f": the test was ended
  QC_OVER_VOLTAGE = 2,   // "ov"
  QC_TIME_OUT = 3,       // "to"
  QC_FLOAT_VOLTAGE = 4,  // "fv"
  QC_INFLECTION = 5,     // "in"
  QC_PEAK = 6,           // "pk"
  QC_TEMPERATURE = 7,    // "tp"
};

// Readings the delta-peak test compares: the peak is the highest mean of
// 10 readings (without their highest), and the voltage now the mean of as
// many, so that the A/D's flicker between two counts never passes for a
// fall.
constexpr int PEAK_READINGS = 10;

// The first termination that holds for the position now, in the order
// forced, over voltage, time out, float voltage, inflection, peak,
// temperature; QC_NONE when the charge goes on. reading_step_v is the
// value of one A/D count of the voltage reading: a fall smaller than one
// count cannot be told from the converter's flicker, so the delta peak
// voltage is never taken below it.
int quick_charge_exit(const ActiveChannel& a, bool ending, float reading_step_v = 0);

// A profile current (mA or code) with the voltage sense input's draw
// (i_sense, <= 0) added, so that the pack nets what the profile asks. Codes
// (64000 and up) and 0 stay as they are.
unsigned sense_compensated(unsigned current, float i_sense);

// Seconds of a charge of so many minutes, computed wide.
inline std::uint32_t charge_seconds(std::uint16_t minutes) { return 60u * minutes; }

void quick_charge_entry(BatteryTest& t, int position);
// The quick charge's decision for one step, without the unit: the slope
// tracking, the first termination that holds, and without one the peak's
// minimum time and t_quick += dt. The reason, QC_NONE when it goes on.
int quick_charge_decide(ActiveChannel& a, std::uint32_t elapsed, std::uint32_t dt, bool ending,
                        float reading_step_v);
// One step in quick charge (the entry step included): slope tracking and
// terminations. True when the charge ended (the charger is off and the end
// record written); the caller moves to the standard charge.
bool quick_charge_step(BatteryTest& t, int position, std::uint32_t dt, bool ending);

void standard_charge_entry(BatteryTest& t, int position);
// True when the standard charge ended: record, accounting and the cycle's
// charge results done, the charger off.
bool standard_charge_step(BatteryTest& t, int position, std::uint32_t dt, bool ending);

}  // namespace zel
