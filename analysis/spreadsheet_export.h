// The spreadsheet file (".PRN" beside the results file): the results
// header, a column heading, one row per plot point and the test's closing
// section, written while the plot points are made.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "analysis/results_data.h"
#include "platform/output_node.h"

namespace zel {

// The results file's name with ".PRN" for its extension, its case kept.
std::string spreadsheet_name(const std::string& results_name);

class SpreadsheetExport {
 public:
  // nullptr when the file cannot be created (or the name is a disk or a
  // folder).
  static std::unique_ptr<SpreadsheetExport> open(const std::string& name);

  // A results line in double quotes.
  void quoted(std::string_view text);
  // "time(min)" and a "chanN" column per channel present.
  void column_heading(const ResultsData& r);
  // Plot point `index`: minutes, then the voltage of each channel present.
  void row(const ResultsData& r, std::size_t index);
  // After the last point: skips to the first empty line, then copies the
  // rest of the results file's non-empty lines.
  void tail(ResultsReaderFile& file);

 private:
  std::ostream& out() { return *file_; }
  std::unique_ptr<OutputStream> file_;
};

}  // namespace zel
