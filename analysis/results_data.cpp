#include "analysis/results_data.h"

#include <iostream>

#include "platform/console.h"

namespace zel {

ResultsData::ResultsData() : console(&con()), errors(&std::cerr) {}

void add_note_line(ResultsData& r, std::string_view text) {
  text = text.substr(0, NOTE_LINE_CHARS);
  if (r.notes.size() >= static_cast<std::size_t>(MAX_NOTE_LINES)) return;
  if (!r.notes.empty() && r.notes.back() == text) return;
  r.notes.emplace_back(text);
}

void release_results(std::unique_ptr<ResultsData>& r) {
  if (!r) return;
  r->file.close();
  r.reset();
}

std::string_view channel_name(std::size_t channel) { return CHANNEL_NAME[channel]; }

std::uint16_t additional_unit_channel(const ResultsData& r, const AdditionalChannelInfo& a) {
  auto channel = static_cast<std::uint16_t>(a.code & ADDITIONAL_CHANNEL_MASK);
  bool position_kind =
      a.name == ADDITIONAL_KIND_NAME[2] || a.name == ADDITIONAL_KIND_NAME[3];
  if (position_kind && channel < r.positions.size()) return r.positions[channel];
  return channel;
}

}  // namespace zel
