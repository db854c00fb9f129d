#include "display/text_pages.h"

#include <algorithm>
#include <iomanip>

#include "battery_run/battery_run.h"
#include "display/disk_space.h"
#include "display/value_formats.h"
#include "measure/ad_interface.h"
#include "ui/manipulators.h"
#include "ui/numeric.h"
#include "ui/stream_format.h"

namespace zel {

namespace {

constexpr char OHM = static_cast<char>(234);

int positions(const BatteryTest& t) { return std::clamp<int>(t.chan_count, 0, NUM_CHAN); }

bool unit_channel(int ch) { return ch >= 0 && ch < NUM_CHAN; }

std::int32_t seconds_shown(std::uint32_t s) {
  return static_cast<std::int32_t>(std::min<std::uint32_t>(s, 0x7FFFFFFF));
}

void cycle_row(std::ostream& out, const CycleRecord& r) {
  if (r.number < 100) out << '|';
  out << std::setw(2) << r.number;
  out << (r.dis_complete ? '|' : '*') << duration(seconds_shown(r.dis_time)) << '|';
  out << capacity_format(r.dis_capacity) << " |" << energy_format(r.dis_energy) << '|';
  out << fixed_field(r.dis_avg_voltage, 2, 7) << "V |" << current_format(r.dis_avg_current);
  out << (r.chg_complete ? '|' : '*') << duration(seconds_shown(r.chg_time)) << '|';
  out << capacity_format(r.chg_capacity) << " |" << fixed_field(r.chg_avg_voltage, 2, 6) << "V |\n";
}

// Minutes of a profile as the screen shows times.
Duration minutes(unsigned m) { return duration(static_cast<std::int32_t>(m) * 60); }

// Volts per cell of a profile as the pack's voltage.
float pack_volts(const ActiveChannel& a, float per_cell) {
  return a.n_cells ? per_cell * static_cast<float>(a.n_cells) : per_cell;
}

void profile_in_words(const BatteryTest& t, std::ostream& out, const ActiveChannel& a) {
  const BatteryProfile& bp = *a.BP;
  const int ch = a.channel;
  const Calibration* cal = t.analyzer && unit_channel(ch) ? &t.analyzer->cal : nullptr;
  if (!t.just_charge) {
    out << " Discharge load: ";
    if (a.iload != 0)
      out << a.iload << "mA\n";
    else if (bp.rload != 0)
      out << bp.rload << OHM << '\n';
    else
      out << "none\n";
    if (a.state != STATE_DONE) {
      out << " Minimum discharge voltage (cutoff voltage): ";
      if (a.n_cells != 0)
        out << a.cutoff << " V per cell.\n";
      else
        out << " 0V (there is none).\n";
    }
    out << " Maximum power: " << (cal ? cal->measured.max_power[static_cast<std::size_t>(ch)] : 0.0f) << "W.\n";
  }
  if (bp.charge_type != CHARGE_NONE) {
    const float factor = a.combined != NEITHER ? 2.0f : 1.0f;
    auto ma = [&](unsigned code) -> unsigned { return cal ? cal->current_ma(ch, code, factor) : code; };
    const bool voltage = bp.charge_type == CHARGE_VOLTAGE;
    out << " Quick charger: " << ma(bp.isource_quick) << "mA ";
    if (bp.charge_type == CHARGE_VOLTAGE)
      out << "until " << pack_volts(a, bp.float_charge) << "V is reached";
    else if (bp.charge_type == CHARGE_PEAK)
      out << "until voltage peak is detected";
    else
      out << "for " << minutes(bp.charge_quick_min);
    out << ".\n";
    out << " Standard charger: ";
    if (voltage)
      out << pack_volts(a, bp.float_charge) << "V for " << minutes(bp.charge_stand_min)
          << " or until current drops below: " << ma(bp.isource_stand) << "mA.\n";
    else
      out << ma(bp.isource_stand) << "mA for " << minutes(bp.charge_stand_min) << ".\n";
    out << " Trickle charger: ";
    if (voltage)
      out << pack_volts(a, bp.float_trick) << "V ";
    else
      out << ma(bp.isource_trick) << "mA ";
    out << "indefinitely.\n";
  }
  if (a.battery_temp != NO_TEMPERATURE) {
    StreamFormat keep(out);
    out << "External Temperature sensor: " << std::fixed << std::setprecision(1) << a.battery_temp << DEGREES_C
        << ", quick charge termination at: " << bp.qcharge_exit_temp << DEGREES_C << ".\n";
  }
}

}  // namespace

void write_cycle_results(const BatteryTest& t, std::ostream& out) {
  StreamFormat keep(out);
  out << "Charge/Discharge Results:";
  out << std::fixed << std::showpoint;
  for (int p = 0; p < positions(t); ++p) {
    const ActiveChannel& a = t.position(p);
    out << "\n/--Channel: " << channel_name(a.channel);
    out << " " << std::string(64, '-') << "\\\n";
    out << "|             discharge                           |       charge              |\n";
    out << "| #|  time | capacity | energy | voltage | current|  time | capacity | voltage|\n";
    // Every finished cycle and the one in progress.
    for (const CycleRecord* r = a.cycle_list.get(); r; r = r->chg_complete ? r->next.get() : nullptr)
      cycle_row(out, *r);
  }
  out << " * = cycle not yet completed\n";
}

void write_additional_info(const BatteryTest& t, std::ostream& out) {
  StreamFormat keep(out);
  out.unsetf(std::ios_base::floatfield);
  out << std::noshowpoint << std::setprecision(6);
  if (t.results.is_open()) {
    const std::uint32_t period = t.timers.write.period;
    const bool writing = period != 0 && !t.just_charge;
    if (!writing)
      out << "Data not written to disk.\n";
    else
      out << "Data currently written to disk every " << period << " seconds.\n";
    if (writing) out << disk_space_line(t.results.path().empty() ? t.results_name : t.results.path());
  }
  for (int p = 0; p < positions(t); ++p) {
    const ActiveChannel& a = t.position(p);
    out << "\nChannel " << channel_name(a.channel) << ":\n";
    if (!a.BP) continue;
    out << "Battery Profile filename: " << (a.BP->file_name.empty() ? "temporary" : a.BP->file_name) << ".\n";
    if (!a.BP->desc.empty()) out << a.BP->desc << '\n';
    profile_in_words(t, out, a);
  }
}

void write_extra_info(const BatteryTest& t, std::ostream& out) {
  StreamFormat keep(out);
  for (int ch = 0; ch < NUM_CHAN; ++ch) {
    const ChannelAux& aux = t.unit_aux(ch);
    if (aux.heat_sink_temp == HEAT_SINK_UNREAD) continue;
    out << "Chan" << channel_name(ch) << " temperature: " << round_to_long(aux.heat_sink_temp) << DEGREES_C
        << ", overtemperature at: " << aux.temp_limit << DEGREES_C << ".\n";
  }
  out << "\n Combined Information:\n";
  for (int p = 0; p < positions(t); ++p) {
    const ActiveChannel& a = t.position(p);
    const int c = a.channel, m = a.combined;
    out << "Channel " << channel_name(c) << " is combined with: ";
    if (m == NEITHER || !unit_channel(m) || !unit_channel(c)) {
      out << "nothing.\n";
      continue;
    }
    out << "channel " << channel_name(m) << ".\n";
    out << std::fixed << std::setprecision(2);
    out << "Channel's " << channel_name(c) << " voltage: " << t.unit_aux(c).unit_voltage
        << "V, and channel's " << channel_name(m) << " voltage: " << t.unit_aux(m).unit_voltage
        << "V.\n";
    if (!t.analyzer) continue;
    out << std::setprecision(0);
    if (a.state == STATE_DISCHARGE)
      out << "Discharge on channel " << channel_name(c) << " is set to: "
          << t.unit_load_ma(c) << "mA, and on channel " << channel_name(m) << " is set to: " << t.unit_load_ma(m)
          << "mA.\n";
    else if (a.state == STATE_QUICK || a.state == STATE_STANDARD || a.state == STATE_TRICKLE)
      out << "Charge on channel " << channel_name(c) << " is set to: "
          << t.unit_charge_ma(c) << "mA, and on channel " << channel_name(m) << " is set to: " << t.unit_charge_ma(m)
          << "mA.\n";
  }
}

void write_diagnostics(const BatteryTest& t, const UnitDiagnosis& d, std::ostream& out, bool console) {
  StreamFormat keep(out);
  out << std::fixed << std::setprecision(1);
  out << "Run time Diagnositics:\n";
  if (!d.unit) return;
  for (int ch = 0; ch < NUM_CHAN; ++ch) {
    const ChannelDiagnosis& c = d.channels[static_cast<std::size_t>(ch)];
    if (console) out << '\n';
    out << "Channel: " << channel_name(ch) << ":\n";
    out << "  load set to: " << c.load_set_ma << "mA," << "  measured load current: " << c.load_measured_ma << "mA\n";
    out << "  charge set to: " << c.charge_set_ma << "mA";
    if (c.charge_measured) out << ", measured charge current: " << round_to_long(c.charge_measured_ma) << "mA";
    out << '\n';
    out << "  constant current power: " << t.unit_aux(ch).load_power << "W\n";
  }
  for (int p = 0; p < positions(t); ++p) {
    const ActiveChannel& a = t.position(p);
    if (a.state != STATE_QUICK && a.state != STATE_STANDARD && a.state != STATE_TRICKLE) continue;
    out << "During A/D, charge is " << (a.charger_off_during_ad ? "" : "not ") << "turned off on channel "
        << channel_name(a.channel) << ".\n";
  }
  out << "Fan is: " << d.fan_state;
}

}  // namespace zel
