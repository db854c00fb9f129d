#include "battery_run/recording.h"

#include "battery_run/channel_engine.h"
#include "platform/console.h"
#include "settings/settings.h"
#include "ui/field_entry.h"

namespace zel {

namespace {

constexpr std::size_t DESCRIPTION_CHARS = 60;

std::string ask_description() {
  con() << "Enter a short description of the battery test:\n    [";
  const int x = con().where_x(), y = con().where_y();
  con() << set_xy(x + static_cast<int>(DESCRIPTION_CHARS), y) << "]" << set_xy(x, y) << std::flush;
  std::string text;
  if (edit_field(text, std::string(DESCRIPTION_CHARS, '?')) != 0) text.clear();
  con() << "\n" << std::flush;
  return text;
}

}  // namespace

void write_header(BatteryTest& t) {
  Analyzer& a = t.unit_analyzer();
  ResultsHeader h;
  h.description = ask_description();
  const int n = t.chan_count;
  h.positions.resize(static_cast<std::size_t>(std::max(n, 0)));
  // The unit is asked in this order: every load, then every range.
  for (int p = 0; p < n; ++p) {
    const ActiveChannel& A = t.position(p);
    HeaderPosition& hp = h.positions[static_cast<std::size_t>(p)];
    hp.channel = A.channel;
    hp.cutoff = A.cutoff;
    hp.n_cells = A.n_cells;
    hp.rload = A.BP->rload;
    hp.charge_type = A.BP->charge_type;
    hp.bp_fn = A.BP->file_name.empty() ? A.bp_answer : A.BP->file_name;
    hp.bp_desc = A.BP->desc;
    hp.profile_path = A.BP->open_path;
    hp.combined = A.combined;
    if (A.iload != 0) {
      // What the nearest available load setting really gives.
      set_channel_load(t, p, LoadBy::Current, A.iload);
      hp.load_ma = channel_load(t, p, LoadQuery::IdealMa);
      set_channel_load(t, p, LoadBy::Current, 0);
      hp.has_load = true;
    }
  }
  for (HeaderPosition& hp : h.positions)
    for (int r = 0; r < 2; ++r) hp.range_v[static_cast<std::size_t>(r)] = a.full_scale_voltage(hp.channel, r);
  for (HeaderPosition& hp : h.positions)
    for (int r = 0; r < 2; ++r) {
      float full = a.full_scale_voltage(hp.channel, r);  // selects range r
      hp.q_current[static_cast<std::size_t>(r)] = a.circuit_drain_ma(hp.channel, full);
    }
  h.copy_profiles = settings && settings->write2disk_BP;
  h.serial_number = a.cal.measured.serial_number;
  for (int k = 0; k < t.num_additional_chan; ++k) {
    const AdditionalChannel& ac = t.additional[static_cast<std::size_t>(k)];
    h.additional.push_back({ac.kind, ac.achan});
  }
  t.writer.header(h);
}

float additional_value(BatteryTest& t, int k) {
  const AdditionalChannel& ac = t.additional[static_cast<std::size_t>(k)];
  switch (ac.kind) {
    case ADD_TEMPERATURE:
      return t.unit_analyzer().read_temperature(ac.achan, TempKind::Degrees);
    case ADD_CURRENT:
      if (ac.achan >= 0 && ac.achan < t.chan_count && t.position(ac.achan).bs) return t.position(ac.achan).bs->current;
      return 0;
    case ADD_SLOPE:
      if (ac.achan >= 0 && ac.achan < t.chan_count) return t.position(ac.achan).infl.slope_f * 1000.0f * 60.0f;
      return 0;
    default:
      return 0;
  }
}

void write_reading(BatteryTest& t, bool commit) {
  std::vector<float> volts, extra;
  for (int p = 0; p < t.chan_count; ++p) {
    ActiveChannel& A = t.position(p);
    if (A.rec_dt != 0) {
      A.voltage = static_cast<float>(A.rec_v_sum / A.rec_dt);
      A.rec_v_sum = 0;
      A.rec_dt = 0;
    }
    volts.push_back(A.voltage);
  }
  for (int k = 0; k < t.num_additional_chan; ++k) extra.push_back(additional_value(t, k));
  t.writer.reading(t.elapsed, volts, extra);
  if (t.results.failed() && t.msg_priority <= 3) {
    t.beep_for(500, 6);
    t.show_message("Disk Full.", 3, 60);
  }
  if (commit) t.results.commit();
}

bool incomplete_discharge(const BatteryTest& t, int p) {
  const ActiveChannel& A = t.position(p);
  // A charge-only run never discharges; a test of no cycles has none.
  return !t.just_charge && A.cutoff > 0 && A.cycle_current_ptr && !A.cycle_current_ptr->dis_complete;
}

SummaryChannels summary_channels(const BatteryTest& t) {
  SummaryChannels s;
  for (int p = 0; p < t.chan_count; ++p) {
    if (incomplete_discharge(t, p)) s.unfinished.push_back(t.position(p).channel);
    if (t.position(p).ad_errors != 0) s.errors.push_back(t.position(p).channel);
  }
  return s;
}

std::string summary_line(const BatteryTest& t) {
  const SummaryChannels s = summary_channels(t);
  return ResultsWriter::summary_line(s.unfinished, s.errors);
}

}  // namespace zel
