#include "battery_run/task_periods.h"

#include <algorithm>

#include "settings/settings.h"

namespace zel {

namespace {

constexpr unsigned STATE_PERIOD_CALC = 4;
constexpr unsigned FLOAT_PERIOD = 27;
constexpr unsigned OVER_X_PERIOD = 3;

}  // namespace

void update_write_period(BatteryTest& t) {
  std::uint32_t period = 0;
  const bool all_trickle = t.last_trickle == t.chan_count - 1;
  if (!(all_trickle && !(settings && settings->write2disk_trickle))) {
    for (int p = 0; p < t.chan_count; ++p) {
      std::uint32_t w = t.position(p).write_period;
      if (w != 0 && (period == 0 || w < period)) period = w;
    }
  }
  t.timers.write.period = period;
  if (period != 0) t.timers.calc.period = std::min<std::uint32_t>(STATE_PERIOD_CALC, period);
}

void set_task_periods(BatteryTest& t) {
  const std::uint32_t state = settings ? settings->PeriodState : 1;
  t.timers.state.period = state;
  t.timers.display.period = state;
  t.timers.calc.period = STATE_PERIOD_CALC;
  t.timers.float_task.period = FLOAT_PERIOD;
  t.timers.over_x.period = OVER_X_PERIOD;
  update_write_period(t);
}

}  // namespace zel
