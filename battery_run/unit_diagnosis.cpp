#include "battery_run/unit_diagnosis.h"

#include "measure/analyzer.h"

namespace zel {

UnitDiagnosis diagnose(BatteryTest& t) {
  UnitDiagnosis d;
  if (!t.analyzer) return d;
  Analyzer& unit = *t.analyzer;
  d.unit = true;
  for (int ch = 0; ch < NUM_CHAN; ++ch) {
    ChannelDiagnosis& c = d.channels[static_cast<std::size_t>(ch)];
    const float measured = unit.load_setting(ch, LoadQuery::BatteryCurrent);
    c.load_measured_ma = measured <= LOAD_CURRENT_ZERO_MA ? 0.0f : measured;
    c.load_set_ma = unit.load_setting(ch, LoadQuery::IdealMa);
    c.charge_set_ma = unit.charge_setting(ch, ChargeQuery::MeasuredMa);
    const float charge = unit.charge_setting(ch, ChargeQuery::Measured);
    // Only a unit of a later type measures its charge current.
    c.charge_measured = unit.unit_type() > 3 && charge > 0;
    c.charge_measured_ma = charge;
  }
  d.fan_state = unit.fan_state_text();
  return d;
}

}  // namespace zel
