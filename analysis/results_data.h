// A results file read back for the graph: the test's identification and
// parameters, the cycles found per channel, the user's choice of channel,
// cycle and sub-cycle, the time range that choice covers and at most
// NUMBERRECORDS averaged plot points per channel. The report, the
// spreadsheet export and the graph work only from this record.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/results_reader_file.h"
#include "ui/constants.h"

namespace zel {

constexpr int NUMBERRECORDS = 500;  // plot points per channel
constexpr int MAX_NOTE_LINES = 10;
constexpr std::size_t NOTE_LINE_CHARS = 80;

// Text limits of the record (characters, without the NUL the files were
// laid out with).
constexpr std::size_t RESULTS_NAME_CHARS = 80;
constexpr std::size_t MODEL_CHARS = 80;
constexpr std::size_t TEST_DATE_CHARS = 80;
constexpr std::size_t DESCRIPTION_CHARS = 81;
constexpr std::size_t CHARGE_TYPE_NAME_CHARS = 80;
constexpr std::size_t PROFILE_NAME_CHARS = 79;
constexpr std::size_t PROFILE_COMMENT_CHARS = 80;
constexpr std::size_t ADDITIONAL_NAME_CHARS = 81;
constexpr std::size_t TITLE_CHARS = 60;

// A channel has only so many cycles: the count is 16 bits wide.
constexpr std::uint16_t MAX_CYCLES = std::numeric_limits<std::uint16_t>::max();

constexpr std::int32_t RANGE_START_NONE = std::numeric_limits<std::int32_t>::max();
constexpr std::uint32_t TEST_TIME_NONE = std::numeric_limits<std::uint32_t>::max();

struct PlotPoint {
  std::int32_t time = -1;  // seconds since the test start
  float voltage = -1.0f;   // V; -1.0 no reading
};

// One discharge and charge cycle of a channel, in file order.
struct ParsedCycle {
  // Which start and end times the file gave (a test cut short leaves some
  // out; 0 is a time like any other).
  enum Seen : std::uint8_t {
    DISCHARGE_START = 1,
    DISCHARGE_END = 2,
    QUICK_START = 4,
    QUICK_END = 8,
    STANDARD_START = 16,
    STANDARD_END = 32,
  };

  std::uint16_t number = 0;  // 1-based, the channel's cycle count when it was made
  float discharge_capacity = 0;  // mAh
  float charge_capacity = 0;     // mAh, quick plus standard charge
  std::int32_t discharge_end = 0, discharge_start = 0;
  std::int64_t discharge_readings = 0;
  std::int32_t quick_end = 0, quick_start = 0;
  std::int64_t quick_readings = 0;
  std::int32_t standard_end = 0, standard_start = 0;
  std::int64_t standard_readings = 0;
  std::uint8_t seen = 0;
};

struct ChannelBlock {
  std::uint16_t cycle_count = 0;
  std::vector<ParsedCycle> cycles;  // the channel's cycle list, in file order
  // Index = the on/off value of the "*charge_trickle" line: 0 end, 1 start.
  std::array<std::uint32_t, 2> trickle_time{0, 0};
  std::array<bool, 2> trickle_seen{false, false};
  std::int64_t trickle_readings = 0;
  std::int16_t present = 0;
  float cc_load = 0;  // mA, constant-current load
  float r_load = 0;   // ohms, resistive load
  std::array<float, 2> full_scale{0, 0};  // V per voltage range
  float cutoff = 0;                        // V per cell
  std::array<float, 2> q_current{0, 0};   // mA per voltage range
  std::uint16_t n_cells = 0;
  std::uint16_t combined = NEITHER;
  std::string charge_type;
  std::string profile_name;
  std::string profile_comment;
  // mAh, from the "rated_cap" line of the profile copy the header holds for
  // the channel's position; 0 when there is none.
  std::int32_t rated_capacity = 0;
  std::array<PlotPoint, NUMBERRECORDS> points{};
  std::int32_t range_start = RANGE_START_NONE;
  std::int32_t range_end = 0;
  // The last cycle taken into the range, for the capacity note.
  float last_capacity = 0;
  std::uint16_t last_capacity_cycle = 0;
};

struct AdditionalChannelInfo {
  std::uint16_t code = 0;  // bit 7 external sensor; AND 0x3f7f: the channel
  std::string name;        // the kind name
};

// Bit 7 of an additional channel's code: an external sensor.
constexpr std::uint16_t EXTERNAL_SENSOR = 0x80;
constexpr std::uint16_t ADDITIONAL_CHANNEL_MASK = 0x3f7f;

struct ResultsData {
  ResultsData();
  ResultsData(const ResultsData&) = delete;
  ResultsData& operator=(const ResultsData&) = delete;

  // Where the steps talk: the console and the error stream, unless a
  // caller without a dialogue points them elsewhere.
  std::ostream& out() const { return *console; }
  std::ostream& err() const { return *errors; }

  ResultsReaderFile file;
  std::string file_name;
  std::int16_t spreadsheet = 0;
  std::int16_t version = 0, sub_version = 0;
  std::string model;
  std::string test_date;  // the date, a blank and the start time
  std::int32_t serial_number = 0;
  std::string description;
  std::array<ChannelBlock, NUM_CHAN> channels;
  std::array<AdditionalChannelInfo, NUM_ADDITIONAL> additional;
  // The unit channels of the test's positions, in position order, from the
  // header's channel lines.
  std::vector<std::uint16_t> positions;
  std::uint16_t point_iterator = 0;
  std::int64_t reading_counter = -1;  // -1: the test start not yet seen
  std::int64_t readings_in_range = 0;
  std::uint16_t num_plot_points = 0;
  std::uint32_t test_end_time = TEST_TIME_NONE, test_start_time = TEST_TIME_NONE;
  std::int32_t range_start = RANGE_START_NONE, range_end = 0;
  std::uint16_t selection = 2;  // 0 channel "1", 1 channel "2", 2 both
  std::array<std::int16_t, NUM_CHAN> display{0, 0};
  std::vector<std::string> notes;  // at most MAX_NOTE_LINES
  std::string title;
  // The line that ended the closing lines; the cycle summary starts there.
  std::string closing_end_line;

  std::ostream* console;
  std::ostream* errors;
};

// Appends a note line for the graph, unless MAX_NOTE_LINES are stored or it
// repeats the last one; a longer text keeps its first NOTE_LINE_CHARS.
void add_note_line(ResultsData& r, std::string_view text);

// Closes the file if open and frees the record.
void release_results(std::unique_ptr<ResultsData>& r);

// The channel name of an index ("1", "2", "BAD CHANNEL", else "").
std::string_view channel_name(std::size_t channel);

// The unit channel an additional channel belongs to: its code's channel,
// which for the current and slope kinds is a test position, mapped back to
// the unit channel through the header's channel lines.
std::uint16_t additional_unit_channel(const ResultsData& r, const AdditionalChannelInfo& a);

}  // namespace zel
