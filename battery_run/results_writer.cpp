#include "battery_run/results_writer.h"

#include <fstream>
#include <iomanip>
#include <sstream>

#include "battery_run/channel_engine.h"
#include "battery_run/record_number.h"
#include "platform/console.h"
#include "platform/files.h"
#include "settings/settings.h"
#include "ui/constants.h"
#include "ui/field_entry.h"

namespace zel {

namespace {

constexpr std::size_t DESCRIPTION_CHARS = 60;
constexpr std::size_t PROFILE_PIECE_CHARS = 80;
constexpr int FILE_VERSION = 3;
constexpr int FILE_SUB_VERSION = 0;

const ActiveChannel& at(const BatteryTest& t, int p) { return t.Active[static_cast<std::size_t>(p)]; }
ActiveChannel& at(BatteryTest& t, int p) { return t.Active[static_cast<std::size_t>(p)]; }

std::string ask_description() {
  con() << "Enter a short description of the battery test:\n    [";
  const int x = con().where_x(), y = con().where_y();
  con() << set_xy(x + static_cast<int>(DESCRIPTION_CHARS), y) << "]" << set_xy(x, y) << std::flush;
  std::string text;
  if (edit_field(text, std::string(DESCRIPTION_CHARS, '?')) != 0) text.clear();
  con() << "\n" << std::flush;
  return text;
}

// The profile file as read, line by line; empty lines are left out. A line
// longer than the reader's pieces is copied whole.
void copy_profile(std::ostream& out, const std::string& path) {
  std::ifstream in;
  if (path.empty() || !open_input(path, in)) return;
  std::string piece, line;
  bool ended = true;
  while (read_line(in, piece, PROFILE_PIECE_CHARS, &ended)) {
    line += piece;
    if (!ended) continue;
    if (!line.empty()) out << line << "\n";
    line.clear();
  }
  if (!line.empty()) out << line << "\n";
}

void write_profile_copy(BatteryTest& t, std::ostream& out, int p) {
  const BatteryProfile& bp = *at(t, p).BP;
  out << "\n*battery_profile 1 " << p << " " << bp.open_path << "\n";
  copy_profile(out, bp.open_path);
  out << "*battery_profile 0\n\n";
}

// "ch1, ch2," for two or more, "ch1" for one.
void add_list(std::string& line, const std::vector<int>& channels, const char* what) {
  if (channels.empty()) return;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    if (i) line += ", ";
    line += "ch" + channel_name(channels[i]);
  }
  if (channels.size() >= 2) line += ",";
  line += what;
}

}  // namespace

void write_header(BatteryTest& t, std::ostream& out) {
  Analyzer& a = t.unit_analyzer();
  out << "Zelotron Data File\n\n";
  out << "identification " << std::setfill('0') << std::setw(2) << FILE_VERSION << std::setfill(' ')
      << FILE_SUB_VERSION << "\n";
  out << "model VEREVI by Quorvex Technologies Inc.\n";
  std::string desc = ask_description();
  if (!desc.empty()) out << "desc " << desc << "\n";

  const int n = t.chan_count;
  for (int p = 0; p < n; ++p) out << "channel " << at(t, p).channel << " 1\n";
  for (int p = 0; p < n; ++p)
    out << "cut_off_voltage " << at(t, p).channel << " " << decimals(at(t, p).cutoff, 3) << "V/cell\n";
  for (int p = 0; p < n; ++p) out << "n_cells " << at(t, p).channel << " " << at(t, p).n_cells << "\n";
  for (int p = 0; p < n; ++p) {
    ActiveChannel& A = at(t, p);
    if (A.iload != 0) {
      // What the nearest available load setting really gives.
      set_channel_load(t, p, LoadBy::Current, A.iload);
      float ma = channel_load(t, p, LoadQuery::IdealMa);
      set_channel_load(t, p, LoadBy::Current, 0);
      out << "I_load " << A.channel << " " << decimals(ma, 3) << "mA\n";
    }
    if (A.BP->rload != 0)
      out << "R_load " << A.channel << " " << decimals(A.BP->rload, 3) << static_cast<char>(234) << "\n";
  }
  for (int p = 0; p < n; ++p)
    for (int r = 0; r < 2; ++r)
      out << "range_v " << at(t, p).channel << " " << r << " "
          << decimals(a.full_scale_voltage(at(t, p).channel, r), 3) << "V\n";
  for (int p = 0; p < n; ++p)
    for (int r = 0; r < 2; ++r) {
      const int c = at(t, p).channel;
      float full = a.full_scale_voltage(c, r);  // selects range r
      out << "q_current " << c << " " << r << " " << decimals(a.circuit_drain_ma(c, full), 6) << "mA\n";
    }
  for (int p = 0; p < n; ++p)
    out << "charge_type " << at(t, p).channel << " "
        << CHARGE_TYPE_CODE[static_cast<std::size_t>(at(t, p).BP->charge_type)] << "\n";
  for (int p = 0; p < n; ++p) {
    const ActiveChannel& A = at(t, p);
    out << "bp_fn " << A.channel << " " << (A.BP->file_name.empty() ? A.bp_answer : A.BP->file_name)
        << "\n";
    out << "bp_desc " << A.channel << " " << A.BP->desc << "\n";
  }
  if (settings && settings->write2disk_BP)
    for (int p = 0; p < n; ++p) write_profile_copy(t, out, p);
  for (int p = 0; p < n; ++p)
    if (at(t, p).combined != NEITHER)
      out << "combined " << at(t, p).channel << " " << at(t, p).combined << "\n";
  out << "serial_number " << a.cal.measured.serial_number << "\n";
  for (int k = 0; k < t.num_additional_chan; ++k) {
    const AdditionalChannel& ac = t.additional[static_cast<std::size_t>(k)];
    out << "additional " << k << " " << ADDITIONAL_KIND_NAME[static_cast<std::size_t>(ac.kind)] << " "
        << ac.achan << "\n";
  }
  out << std::flush;
}

void write_date_line(BatteryTest& t, const LocalTime& d) {
  std::ostream& out = t.results.out();
  out << "Battery test date " << std::setfill('0') << std::setw(4) << d.year << "/" << std::setw(2)
      << d.month << "/" << std::setw(2) << d.day << " " << std::setw(2) << d.hour << ":"
      << std::setw(2) << d.minute << ":" << std::setw(2) << d.second << std::setfill(' ') << "\n";
}

void write_start_record(BatteryTest& t) { t.results.out() << "\n*battery_test 1 " << t.elapsed << "\n"; }

void write_end_record(BatteryTest& t) { t.results.out() << "*battery_test 0 " << t.elapsed << "\n\n"; }

float additional_value(BatteryTest& t, int k) {
  const AdditionalChannel& ac = t.additional[static_cast<std::size_t>(k)];
  switch (ac.kind) {
    case ADD_TEMPERATURE:
      return t.unit_analyzer().read_temperature(ac.achan, TempKind::Degrees);
    case ADD_CURRENT:
      if (ac.achan >= 0 && ac.achan < t.chan_count && at(t, ac.achan).bs) return at(t, ac.achan).bs->current;
      return 0;
    case ADD_SLOPE:
      if (ac.achan >= 0 && ac.achan < t.chan_count) return at(t, ac.achan).infl.slope_f * 1000.0f * 60.0f;
      return 0;
    default:
      return 0;
  }
}

void write_reading(BatteryTest& t, int update) {
  std::ostringstream line;
  line.imbue(std::locale::classic());
  line << t.elapsed << " ";
  for (int p = 0; p < t.chan_count; ++p) {
    ActiveChannel& A = at(t, p);
    if (A.rec_dt != 0) {
      A.voltage = static_cast<float>(A.rec_v_sum / A.rec_dt);
      A.rec_v_sum = 0;
      A.rec_dt = 0;
    }
    line << decimals(A.voltage, 3) << " ";
  }
  for (int k = 0; k < t.num_additional_chan; ++k) line << decimals(additional_value(t, k), 1) << " ";
  line << "\n";
  // One piece: the line reaches the file whole or not at all. While the
  // disk is full it is dropped; the records wait for room instead.
  t.results.write_reading(line.str());
  if (t.results.failed() && t.msg_priority <= 3) {
    t.beep_for(500, 6);
    t.show_message("Disk Full.", 3, 60);
  }
  if (update) t.results.commit();
}

bool incomplete_discharge(const BatteryTest& t, int p) {
  const ActiveChannel& A = at(t, p);
  // A charge-only run never discharges; a test of no cycles has none.
  return !t.just_charge && A.cutoff > 0 && A.cycle_current_ptr && A.cycle_current_ptr->dis_complete == 0;
}

std::string summary_line(const BatteryTest& t) {
  std::vector<int> unfinished, errors;
  for (int p = 0; p < t.chan_count; ++p) {
    if (incomplete_discharge(t, p)) unfinished.push_back(at(t, p).channel);
    if (at(t, p).ad_errors != 0) errors.push_back(at(t, p).channel);
  }
  std::string line;
  add_list(line, unfinished, " **incomplete discharge; ");
  add_list(line, errors, " **A/D errors;");
  return line;
}

}  // namespace zel
