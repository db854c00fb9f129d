// The five reading steps that turn a results file into a ResultsData record
// for the graph, called in this order. Each returns READ_GO_ON, READ_ESC
// (the user pressed Esc: stop quietly), READ_CORRUPT (the caller prints
// CORRUPT_FILE_MESSAGE) or READ_REPORTED (the step printed its own message:
// the caller waits for a key).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/results_data.h"

namespace zel {

constexpr int READ_GO_ON = 0;
constexpr int READ_ESC = 1;
constexpr int READ_CORRUPT = -1;
constexpr int READ_REPORTED = -2;

constexpr const char* CORRUPT_FILE_MESSAGE = "\n*ERROR* Corrupt data file.";

// Asks for the file (`name`, when not empty, is the suggested answer) and
// opens it; on success `name` holds the file's name. The spreadsheet flag
// comes from the settings.
int open_results(ResultsData& r, std::string& name);
// The same without a dialogue: true when `name` could be opened.
bool open_results_file(ResultsData& r, const std::string& name);

// The header: identification, parameters, channels; lists the parameters
// on the console and checks the version.
int read_results_header(ResultsData& r);

// What a pass over the test can be told besides the cycles it finds: each
// reading line, and each phase record once the cycles hold it.
class CycleObserver {
 public:
  virtual ~CycleObserver() = default;
  // A reading line of the test and its time.
  virtual void reading(const ResultsData& r, std::string_view text, std::int32_t t) = 0;
  // A "*discharge" or "*charge_..." record of channel c; `on` for a start.
  virtual void phase_record(const ResultsData& r, std::string_view word, std::string_view text,
                            std::size_t channel, bool on) = 0;
};

// The cycles of each channel and their times, from the record lines; the
// observer, when given, follows the same pass.
int read_cycles(ResultsData& r, CycleObserver* observer = nullptr);

// The channel, cycle and sub-cycle to show, the range they cover, the note
// lines; then the report of the test (print_report). Frees the cycle lists.
int select_range(ResultsData& r);

// The answers of select_range's questions, for a caller without a
// dialogue; each is the dialogue's default unless set.
struct RangeChoice {
  std::uint16_t selection = 2;  // 0 channel "1", 1 channel "2", 2 both
  std::uint16_t cycle = 1;      // 0 every cycle (sub-cycle C)
  char subcycle = 'c';          // 'a' ... 'e'
  bool recovery = true;         // with 'a': the recovery after the discharge
  bool trickle = false;         // the trickle charge after the last cycle
};

// select_range with those answers: nothing asked, no report; the cycle
// lists are freed. With one channel in the file the selection is that
// channel, as in the dialogue.
int select_range(ResultsData& r, const RangeChoice& answers);

// The times a sub-cycle of a cycle covers ('a' to 'e', as in the dialogue;
// with 'a' up to the quick charge's start when the recovery is asked for).
struct CycleSpan {
  std::int32_t start = 0, end = 0;
};
CycleSpan subcycle_span(const ParsedCycle& cycle, char letter, bool recovery);

// At most NUMBERRECORDS averaged plot points per channel over the range;
// the spreadsheet file on the way when the flag is set.
int reduce_readings(ResultsData& r);

}  // namespace zel
