#include "analysis/results_reader.h"

#include <cctype>
#include <ostream>

#include "platform/files.h"
#include "settings/settings.h"
#include "ui/file_names.h"

namespace zel {

namespace {

constexpr const char* FILE_PROMPT =
    "Enter filename (filetype .ZEL assumed)\n(wildcards: ?, *, and ** acceptable): ";

// Just Charge leaves "nul" as the graph path: no file to suggest.
bool names_null_device(const std::string& name) {
  if (name.size() < 3) return false;
  for (std::size_t i = 0; i < 3; ++i)
    if (std::tolower(static_cast<unsigned char>(name[i])) != "nul"[i]) return false;
  return true;
}

// Everything as a new record has it; where the steps talk stays.
void initialise(ResultsData& r) {
  r.file.close();
  r.file_name.clear();
  r.spreadsheet = 0;
  r.version = r.sub_version = 0;
  r.model.clear();
  r.test_date.clear();
  r.serial_number = 0;
  r.description.clear();
  for (ChannelBlock& b : r.channels) b = ChannelBlock{};
  r.additional = {};
  r.positions.clear();
  r.point_iterator = 0;
  r.reading_counter = -1;
  r.readings_in_range = 0;
  r.num_plot_points = 0;
  r.test_end_time = r.test_start_time = TEST_TIME_NONE;
  r.range_start = RANGE_START_NONE;
  r.range_end = 0;
  r.selection = 2;
  r.display = {0, 0};
  r.notes.clear();
  r.title.clear();
  r.closing_end_line.clear();
}

}  // namespace

bool open_results_file(ResultsData& r, const std::string& name) {
  if (!r.file.open(name)) return false;
  // Kept as the file is called: names are case-sensitive here.
  r.file_name = r.file.path();
  r.spreadsheet = settings ? settings->spreadsheet : 0;
  return true;
}

int open_results(ResultsData& r, std::string& name) {
  initialise(r);
  std::string suggested;
  if (!name.empty() && !names_null_device(name)) {
    PathParts parts = split_path(name);
    suggested = parts.dir + parts.base;
  }
  for (;;) {
    std::string answer;
    if (ask_file_name(answer, FILE_PROMPT, ".ZEL", r.out(), program_directory(), suggested) != 0)
      return READ_ESC;
    suggested.clear();
    if (open_results_file(r, answer)) break;
    r.err() << "*ERROR* file \"" << answer << "\" dosn't exist, try again.\n" << std::flush;
  }
  name = r.file_name;
  add_note_line(r, "fn: " + r.file_name);
  return READ_GO_ON;
}

}  // namespace zel
