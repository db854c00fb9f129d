#include "sim/unit_factory.h"

namespace zel::sim {

namespace {

// What each power-supply type gives the chargers.
double supply_volts_for(int type) {
  switch (type) {
    case 15101: return 18.0;
    case 1: return 15.0;
    default: return 17.0;
  }
}

}  // namespace

FactoryOptions factory_options_for(const UnitSetup& unit) {
  FactoryOptions o;
  o.fan = unit.fan;
  o.ad_bits = unit.ad_bits;
  o.channels_differ = unit.channels_differ;
  o.high_current = unit.high_current_for >= 0;
  o.power_supply = unit.power_supply;
  return o;
}

UnitHardware hardware_from(const FactoryCalibration& cal, const UnitSetup& unit) {
  UnitHardware hw;
  hw.ad_bits = cal.ad_bits;
  hw.ad_ref = cal.ad_ref.measured;
  hw.supply_r0 = cal.supply_r[0];
  hw.supply_r1 = cal.supply_r[1];
  hw.supply_v_ideal = cal.supply_v.ideal;
  hw.supply_v_measured = cal.supply_v.measured;
  hw.supply_volts = supply_volts_for(cal.power_supply);
  hw.fan = cal.fan;
  hw.high_current_for = unit.high_current_for;
  for (int c = 0; c < 2; ++c) {
    const FactoryChannel& f = cal.channel[c];
    ChannelHardware& h = hw.ch[c];
    for (int i = 0; i < 4; ++i) h.attn[i] = f.attn[i];
    for (int r = 0; r < 2; ++r) {
      h.volt_scale_ideal[r] = f.volt_scale[r].ideal;
      h.volt_scale_measured[r] = f.volt_scale[r].measured;
    }
    h.ishunt = f.ishunt;
    h.iamp_res = f.iamp_res;
    h.iamp_gain_ideal = f.iamp_gain.ideal;
    h.iamp_gain_measured = f.iamp_gain.measured;
    h.iamp_offset = f.iamp_offset;
    h.temp_at_20 = f.temp.measured;
    h.led_r = f.led_r;
    if (f.ibias) {
      h.ibias_given = true;
      h.bias_a = f.ibias->bias_a;
      h.bias_b = f.ibias->bias_b;
    }
    for (int j = 0; j < 16; ++j) h.load[j] = f.load[j].measured;
    h.isource = f.isource.measured;
    for (std::size_t j = 0; j < f.high_ichg.size() && j < 16; ++j)
      h.high_ichg[j] = static_cast<double>(f.high_ichg[j].measured * 1000.0f);
    h.charger_v_ideal = f.charger_v.ideal;
    h.charger_v_measured = f.charger_v.measured;
    h.max_power = f.max_power;
  }
  return hw;
}

std::unique_ptr<SimulatedUnit> make_simulated_unit(const Scenario& scenario) {
  FactoryCalibration cal = make_factory_calibration(factory_options_for(scenario.unit));
  cal.serial_number = scenario.unit.serial_number;
  auto unit = std::make_unique<SimulatedUnit>(cal.ad_bits);
  unit->set_calibration_text(calibration_file_text(cal));
  for (const auto& f : scenario.faults) unit->faults().add(f);
  unit->attach_model(std::make_unique<UnitModel>(hardware_from(cal, scenario.unit), scenario,
                                                 &unit->faults()));
  return unit;
}

}  // namespace zel::sim
