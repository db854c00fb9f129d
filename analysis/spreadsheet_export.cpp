#include "analysis/spreadsheet_export.h"

#include <fcntl.h>
#include <locale>

#include "analysis/results_text.h"
#include "platform/files.h"
#include "platform/output_node.h"

namespace zel {

std::string spreadsheet_name(const std::string& results_name) {
  PathParts parts = split_path(results_name);
  return parts.dir + parts.base + ".PRN";
}

std::unique_ptr<SpreadsheetExport> SpreadsheetExport::open(const std::string& name) {
  // Never onto a disk or a folder that has the name.
  OutputFd fd = open_output_node(name, O_CREAT | O_TRUNC);
  if (!fd) return nullptr;
  auto sheet = std::make_unique<SpreadsheetExport>();
  sheet->file_ = std::make_unique<OutputStream>(std::move(fd), LineEnds::AsWritten);
  sheet->file_->imbue(std::locale::classic());
  return sheet;
}

void SpreadsheetExport::quoted(std::string_view text) { out() << '"' << text << "\"\n"; }

void SpreadsheetExport::column_heading(const ResultsData& r) {
  out() << "\"time(min)\" ";
  for (std::size_t c = 0; c < NUM_CHAN; ++c)
    if (r.channels[c].present) out() << "\"chan" << channel_name(c) << "\" ";
  out() << '\n';
}

void SpreadsheetExport::row(const ResultsData& r, std::size_t index) {
  out() << fixed_text(r.channels[0].points[index].time / 60.0, 2) << "; ";
  for (const ChannelBlock& b : r.channels)
    if (b.present) out() << "; " << fixed_text(b.points[index].voltage, 3) << ' ';
  out() << '\n';
}

void SpreadsheetExport::tail(ResultsReaderFile& file) {
  ResultsLine line;
  while (file.next(line))
    if (line.text.empty() && line.ended) break;
  out() << '\n';
  while (file.next(line))
    if (!line.text.empty()) quoted(line.text);
  file_->close();
}

}  // namespace zel
