// The one place that knows the text of the results file's lines: the
// header, the date line, the start and end records, the phase records, the
// incidents, the reading lines and the closing section. The engine, the
// main loop and the set-up decide what happened and call the writer by
// name; the writer formats and hands the lines to the results file. Every
// number is in the C locale, through the file's fixed-point stream.
//
// Channels are unit channels (0 for the channel shown as "1"), except where
// a call says it takes a position. Times are the test's elapsed seconds.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "battery_run/results_file.h"
#include "link/channels.h"
#include "platform/clock.h"

namespace zel {

// One test position's lines of the header.
struct HeaderPosition {
  int channel = 0;             // unit channel
  float cutoff = 0;            // V per cell
  unsigned n_cells = 0;
  bool has_load = false;       // a constant-current load: an "I_load" line
  float load_ma = 0;           // what the nearest load setting gives
  float rload = 0;             // ohms; an "R_load" line when not 0
  std::array<float, 2> range_v{};    // full scale of A/D ranges 0 and 1
  std::array<float, 2> q_current{};  // the sense input's drain at those
  int charge_type = 0;
  std::string bp_fn;           // the profile's file name as answered
  std::string bp_desc;
  std::string profile_path;    // the file copied into the header; "" none
  int combined = NEITHER;      // the other unit channel of a combined pair
};

struct HeaderAdditional {
  int kind = 0;   // the row of the kind name table
  int achan = 0;  // as stored: unit channel | 0x80, or a position
};

struct ResultsHeader {
  std::string description;  // empty: no "desc" line
  std::vector<HeaderPosition> positions;
  bool copy_profiles = false;  // the settings' write2disk_BP
  unsigned serial_number = 0;
  std::vector<HeaderAdditional> additional;
};

// How a standard charge ended: its exit word.
enum class StandardChargeEnd { Plain, Forced, EndCurrent, Time };

class ResultsWriter {
 public:
  explicit ResultsWriter(ResultsFile& file) : file_(file) {}
  ResultsWriter(const ResultsWriter&) = delete;
  ResultsWriter& operator=(const ResultsWriter&) = delete;

  // --- before and around the test body --------------------------------------
  // "Zelotron Data File" down to the "additional" lines.
  void header(const ResultsHeader& h);
  // "Battery test date 1996/03/05 14:07:09".
  void date_line(const LocalTime& at);
  // An empty line and "*battery_test 1 <t>".
  void test_started(std::uint32_t t);
  // "*battery_test 0 <t>" and an empty line.
  void test_ended(std::uint32_t t);

  // --- the phases of a unit channel -------------------------------------------
  void discharge_started(int channel, std::uint32_t t);
  // forced: the end of the test cut it short (" f_exit ").
  void discharge_ended(int channel, std::uint32_t t, bool forced, double capacity_mah);
  void quick_charge_started(int channel, std::uint32_t t);
  // exit_code: the row of the quick charge's exit code table.
  void quick_charge_ended(int channel, std::uint32_t t, int exit_code);
  void standard_charge_started(int channel, std::uint32_t t);
  void standard_charge_ended(int channel, std::uint32_t t, StandardChargeEnd why, double capacity_mah);
  void trickle_charge_started(int channel, std::uint32_t t);
  // Only the end of the test ends a trickle charge.
  void trickle_charge_ended(int channel, std::uint32_t t);

  // --- incidents ----------------------------------------------------------------
  void unit_switched_off(std::uint32_t t);
  // A voltage (or heat-sink) reading of the channel failed.
  void ad_error(int channel, std::uint32_t t);
  void load_lowered_for_temperature(int channel, float load_ma, float heat_sink_c, std::uint32_t t);
  void load_lowered_for_power(int channel, float load_ma, float load_w, std::uint32_t t);
  // The load of a position (not a unit channel) was switched off.
  void load_off_for_over_voltage(int position, std::uint32_t t);
  // The unit took no control word.
  void unit_disobeyed_busy(int channel, std::uint32_t t);
  // The unit's load current is not the one its word sets.
  void unit_disobeyed_current(int channel, std::uint32_t t, float measured_ma, float set_ma);
  // Each line of the diagnostics page, behind "**".
  void diagnostics(const std::string& page);

  // --- readings ------------------------------------------------------------------
  // "<t> <v> <v> <x> ": each position's voltage, then the additional
  // values. Written whole, or dropped while the disk is full.
  void reading(std::uint32_t t, const std::vector<float>& volts, const std::vector<float>& additional);

  // --- the closing section -------------------------------------------------------
  // The summary line without its line end: the unit channels whose discharge
  // is unfinished, then those with A/D errors; "" when both are empty.
  static std::string summary_line(const std::vector<int>& unfinished, const std::vector<int>& errors);
  // That line, when there is anything to say.
  void summary(const std::vector<int>& unfinished, const std::vector<int>& errors);
  // "*cycle_start", the cycle results table as the page lays it out, "*cycle_end".
  void cycle_results(const std::string& table);

 private:
  std::ostream& out() { return file_.out(); }
  ResultsFile& file_;
};

}  // namespace zel
