#include "analysis/spreadsheet_export.h"

#include <locale>

#include "analysis/results_text.h"
#include "platform/files.h"

namespace zel {

std::string spreadsheet_name(const std::string& results_name) {
  PathParts parts = split_path(results_name);
  return parts.dir + parts.base + ".PRN";
}

std::unique_ptr<SpreadsheetExport> SpreadsheetExport::open(const std::string& name) {
  auto sheet = std::make_unique<SpreadsheetExport>();
  sheet->out_.open(name, std::ios::out | std::ios::binary | std::ios::trunc);
  if (!sheet->out_.is_open()) return nullptr;
  sheet->out_.imbue(std::locale::classic());
  return sheet;
}

void SpreadsheetExport::quoted(std::string_view text) { out_ << '"' << text << "\"\n"; }

void SpreadsheetExport::column_heading(const ResultsData& r) {
  out_ << "\"time(min)\" ";
  for (std::size_t c = 0; c < NUM_CHAN; ++c)
    if (r.channels[c].present) out_ << "\"chan" << channel_name(c) << "\" ";
  out_ << '\n';
}

void SpreadsheetExport::row(const ResultsData& r, std::size_t index) {
  out_ << fixed_text(r.channels[0].points[index].time / 60.0, 2) << "; ";
  for (const ChannelBlock& b : r.channels)
    if (b.present) out_ << "; " << fixed_text(b.points[index].voltage, 3) << ' ';
  out_ << '\n';
}

void SpreadsheetExport::tail(ResultsReaderFile& file) {
  ResultsLine line;
  while (file.next(line))
    if (line.text.empty() && line.ended) break;
  out_ << '\n';
  while (file.next(line))
    if (!line.text.empty()) quoted(line.text);
  out_.close();
}

}  // namespace zel
