#include "battery_run/results_writer.h"

#include <fstream>
#include <iomanip>
#include <locale>
#include <sstream>

#include "platform/files.h"
#include "ui/constants.h"

namespace zel {

namespace {

constexpr std::size_t PROFILE_PIECE_CHARS = 80;
constexpr int FILE_VERSION = 3;
constexpr int FILE_SUB_VERSION = 0;
constexpr char OHM = static_cast<char>(234);

// A number with a given count of decimals, fixed point; the stream's own
// precision is left as it was.
struct RecordNumber {
  double value;
  int decimals;
};
RecordNumber decimals(double value, int count) { return {value, count}; }

std::ostream& operator<<(std::ostream& os, RecordNumber n) {
  std::streamsize before = os.precision(n.decimals);
  std::ios_base::fmtflags flags = os.setf(std::ios_base::fixed, std::ios_base::floatfield);
  os << n.value;
  os.precision(before);
  os.setf(flags, std::ios_base::floatfield);
  return os;
}

// The keywords of the phase records, padded so that the on/off digit
// stands in column 18.
constexpr const char* DISCHARGE = "*discharge       ";
constexpr const char* QUICK = "*charge_quick    ";
constexpr const char* STANDARD = "*charge_standard ";
constexpr const char* TRICKLE = "*charge_trickle  ";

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

// "ch1, ch2," for two or more, "ch1" for one.
void add_list(std::string& line, const std::vector<int>& channels, const char* what) {
  if (channels.empty()) return;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    if (i) line += ", ";
    line += "ch";
    line += CHANNEL_NAME[static_cast<std::size_t>(channels[i] < 0 ? NUM_CHAN : channels[i])];
  }
  if (channels.size() >= 2) line += ",";
  line += what;
}

}  // namespace

void ResultsWriter::header(const ResultsHeader& h) {
  std::ostream& o = out();
  o << "Zelotron Data File\n\n";
  o << "identification " << std::setfill('0') << std::setw(2) << FILE_VERSION << std::setfill(' ')
    << FILE_SUB_VERSION << "\n";
  o << "model VEREVI by Quorvex Technologies Inc.\n";
  if (!h.description.empty()) o << "desc " << h.description << "\n";
  // Each group holds a line per position, in position order.
  for (const HeaderPosition& p : h.positions) o << "channel " << p.channel << " 1\n";
  for (const HeaderPosition& p : h.positions)
    o << "cut_off_voltage " << p.channel << " " << decimals(p.cutoff, 3) << "V/cell\n";
  for (const HeaderPosition& p : h.positions) o << "n_cells " << p.channel << " " << p.n_cells << "\n";
  for (const HeaderPosition& p : h.positions) {
    if (p.has_load) o << "I_load " << p.channel << " " << decimals(p.load_ma, 3) << "mA\n";
    if (p.rload != 0) o << "R_load " << p.channel << " " << decimals(p.rload, 3) << OHM << "\n";
  }
  for (const HeaderPosition& p : h.positions)
    for (int r = 0; r < 2; ++r)
      o << "range_v " << p.channel << " " << r << " " << decimals(p.range_v[static_cast<std::size_t>(r)], 3)
        << "V\n";
  for (const HeaderPosition& p : h.positions)
    for (int r = 0; r < 2; ++r)
      o << "q_current " << p.channel << " " << r << " "
        << decimals(p.q_current[static_cast<std::size_t>(r)], 6) << "mA\n";
  for (const HeaderPosition& p : h.positions)
    o << "charge_type " << p.channel << " " << CHARGE_TYPE_CODE[static_cast<std::size_t>(p.charge_type)] << "\n";
  for (const HeaderPosition& p : h.positions) {
    o << "bp_fn " << p.channel << " " << p.bp_fn << "\n";
    o << "bp_desc " << p.channel << " " << p.bp_desc << "\n";
  }
  if (h.copy_profiles)
    for (std::size_t i = 0; i < h.positions.size(); ++i) {
      o << "\n*battery_profile 1 " << i << " " << h.positions[i].profile_path << "\n";
      copy_profile(o, h.positions[i].profile_path);
      o << "*battery_profile 0\n\n";
    }
  for (const HeaderPosition& p : h.positions)
    if (p.combined != NEITHER) o << "combined " << p.channel << " " << p.combined << "\n";
  o << "serial_number " << h.serial_number << "\n";
  for (std::size_t k = 0; k < h.additional.size(); ++k)
    o << "additional " << k << " " << ADDITIONAL_KIND_NAME[static_cast<std::size_t>(h.additional[k].kind)]
      << " " << h.additional[k].achan << "\n";
  o << std::flush;
}

void ResultsWriter::date_line(const LocalTime& d) {
  out() << "Battery test date " << std::setfill('0') << std::setw(4) << d.year << "/" << std::setw(2)
        << d.month << "/" << std::setw(2) << d.day << " " << std::setw(2) << d.hour << ":" << std::setw(2)
        << d.minute << ":" << std::setw(2) << d.second << std::setfill(' ') << "\n";
}

void ResultsWriter::test_started(std::uint32_t t) { out() << "\n*battery_test 1 " << t << "\n"; }

void ResultsWriter::test_ended(std::uint32_t t) { out() << "*battery_test 0 " << t << "\n\n"; }

void ResultsWriter::discharge_started(int c, std::uint32_t t) { out() << DISCHARGE << "1 " << c << " " << t << "\n"; }

void ResultsWriter::discharge_ended(int c, std::uint32_t t, bool forced, double mah) {
  // " f_exit " and " cap" leave two blanks in front of "cap".
  out() << DISCHARGE << "0 " << c << " " << t << (forced ? " f_exit " : "") << " cap" << decimals(mah, 3) << "\n";
}

void ResultsWriter::quick_charge_started(int c, std::uint32_t t) { out() << QUICK << "1 " << c << " " << t << "\n"; }

void ResultsWriter::quick_charge_ended(int c, std::uint32_t t, int exit_code) {
  out() << QUICK << "0 " << c << " " << t << " " << QC_EXIT_CODE[static_cast<std::size_t>(exit_code)] << "_exit\n";
}

void ResultsWriter::standard_charge_started(int c, std::uint32_t t) {
  out() << STANDARD << "1 " << c << " " << t << "\n";
}

void ResultsWriter::standard_charge_ended(int c, std::uint32_t t, StandardChargeEnd why, double mah) {
  const char* word = "";
  switch (why) {
    case StandardChargeEnd::Plain:
      break;
    case StandardChargeEnd::Forced:
      word = " f_exit";
      break;
    case StandardChargeEnd::EndCurrent:
      word = " i_exit";
      break;
    case StandardChargeEnd::Time:
      word = " t_exit";
      break;
  }
  out() << STANDARD << "0 " << c << " " << t << word << " cap" << decimals(mah, 3) << "\n";
}

void ResultsWriter::trickle_charge_started(int c, std::uint32_t t) {
  out() << TRICKLE << "1 " << c << " " << t << "\n";
}

void ResultsWriter::trickle_charge_ended(int c, std::uint32_t t) { out() << TRICKLE << "0 " << c << " " << t << "\n"; }

void ResultsWriter::unit_switched_off(std::uint32_t t) { out() << "**zel_shut_off!!!" << t << "\n"; }

void ResultsWriter::ad_error(int c, std::uint32_t t) { out() << "**A/D_error " << c << " " << t << "\n"; }

void ResultsWriter::load_lowered_for_temperature(int c, float ma, float celsius, std::uint32_t t) {
  out() << "*load_change_ot " << c << " " << decimals(ma, 3) << " " << decimals(celsius, 3) << " " << t << "\n";
}

void ResultsWriter::load_lowered_for_power(int c, float ma, float watts, std::uint32_t t) {
  out() << "*load_change_oc " << c << " " << decimals(ma, 3) << " " << decimals(watts, 3) << " " << t << "\n";
}

void ResultsWriter::load_off_for_over_voltage(int position, std::uint32_t t) {
  out() << "*load_change_ov " << position << " 0 " << t << "\n";
}

void ResultsWriter::unit_disobeyed_busy(int c, std::uint32_t t) {
  out() << "**zel_disobeyed " << c << " " << t << " busy\n";
}

void ResultsWriter::unit_disobeyed_current(int c, std::uint32_t t, float measured, float set) {
  out() << "**zel_disobeyed " << c << " " << t << " current " << decimals(measured, 3) << " " << decimals(set, 3)
        << "\n";
}

void ResultsWriter::diagnostics(const std::string& page) {
  std::ostream& o = out();
  bool line_start = true;
  for (char ch : page) {
    if (line_start) o << "**";
    o << ch;
    line_start = ch == '\n';
  }
  o << std::flush;
}

void ResultsWriter::reading(std::uint32_t t, const std::vector<float>& volts, const std::vector<float>& additional) {
  std::ostringstream line;
  line.imbue(std::locale::classic());
  line << t << " ";
  for (float v : volts) line << decimals(v, 3) << " ";
  for (float x : additional) line << decimals(x, 1) << " ";
  line << "\n";
  // One piece: the line reaches the file whole or not at all. While the
  // disk is full it is dropped; the records wait for room instead.
  file_.write_reading(line.str());
}

std::string ResultsWriter::summary_line(const std::vector<int>& unfinished, const std::vector<int>& errors) {
  std::string line;
  add_list(line, unfinished, " **incomplete discharge; ");
  add_list(line, errors, " **A/D errors;");
  return line;
}

void ResultsWriter::summary(const std::vector<int>& unfinished, const std::vector<int>& errors) {
  const std::string line = summary_line(unfinished, errors);
  if (!line.empty()) out() << line << "\n";
}

void ResultsWriter::cycle_results(const std::string& table) {
  out() << "*cycle_start\n" << table << "*cycle_end\n" << std::flush;
}

}  // namespace zel
