#include "analysis/readings_csv.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/phase_capacity.h"
#include "analysis/results_text.h"
#include "ui/text_scanner.h"

namespace zel {

namespace {

// Reading lines are short; a longer line is no reading.
constexpr std::size_t CSV_LINE_CHARS = 4096;

std::vector<std::string_view> tokens(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t p = 0;
  while (true) {
    p = text.find_first_not_of(" \t", p);
    if (p == std::string_view::npos) break;
    std::size_t e = text.find_first_of(" \t", p);
    if (e == std::string_view::npos) e = text.size();
    out.push_back(text.substr(p, e - p));
    p = e;
  }
  return out;
}

// A token that is a whole number as written, else nothing.
bool number_token(std::string_view t, float& v) {
  if (t.empty()) return false;
  std::string_view digits = t[0] == '-' || t[0] == '+' ? t.substr(1) : t;
  if (digits.empty() || digits[0] == '-' || digits[0] == '+') return false;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec != std::errc() || end != digits.data() + digits.size()) return false;
  if (t[0] == '-') v = -v;
  return true;
}

// Whole seconds, as the writer gives them.
bool seconds_token(std::string_view t) {
  std::string_view digits = !t.empty() && t[0] == '-' ? t.substr(1) : t;
  return !digits.empty() && digits.size() <= 10 &&
         std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "slope-mV/min" gives "slope_mV_min": a column name without punctuation.
std::string column_word(std::string_view kind) {
  std::string s(kind);
  for (char& c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) c = '_';
  return s;
}

struct Column {
  std::string name;
  std::size_t token;  // index in the reading line
  int channel;        // >= 0: a volts column of this channel
};

}  // namespace

void write_readings_csv(ResultsData& r, std::ostream& out) {
  std::vector<Column> columns;
  for (std::size_t c = 0; c < NUM_CHAN; ++c) {
    auto at = std::find(r.positions.begin(), r.positions.end(), c);
    if (at == r.positions.end()) continue;
    std::string ch = "ch" + std::string(channel_name(c));
    columns.push_back({ch + "_volts", static_cast<std::size_t>(at - r.positions.begin()) + 1,
                       static_cast<int>(c)});
    columns.push_back({ch + "_phase", 0, static_cast<int>(c)});
  }
  for (std::size_t k = 0; k < NUM_ADDITIONAL; ++k) {
    const AdditionalChannelInfo& a = r.additional[k];
    if (a.name.empty()) continue;
    std::string name = column_word(a.name) + ((a.code & EXTERNAL_SENSOR) ? "_ext" : "") + "_ch" +
                       std::string(channel_name(additional_unit_channel(r, a)));
    std::string unique = name;
    for (int n = 2; std::any_of(columns.begin(), columns.end(),
                                [&](const Column& col) { return col.name == unique; });
         ++n)
      unique = name + "_" + std::to_string(n);
    columns.push_back({unique, 1 + r.positions.size() + k, -1});
  }

  // Then, per channel, its cycle and the charge of the phase so far: at the
  // end of the row, where no column that was there before moves.
  struct Tally {
    std::size_t channel;
    ChannelColumns columns;
    std::uint32_t cycle = 0;  // discharges begun; 0: none yet
    PhaseCapacity capacity;
  };
  std::vector<Tally> tallies;
  for (std::size_t c = 0; c < NUM_CHAN; ++c) {
    if (std::find(r.positions.begin(), r.positions.end(), c) == r.positions.end()) continue;
    tallies.push_back({c, channel_columns(r, c), 0, {}});
  }

  out << "seconds";
  for (const Column& col : columns) out << ',' << col.name;
  for (const Tally& tally : tallies) {
    std::string ch = "ch" + std::string(channel_name(tally.channel));
    out << ',' << ch << "_cycle," << ch << "_phase_mAh";
  }
  out << '\n';

  std::array<std::string_view, NUM_CHAN> phase{};
  bool skipping = false;
  ResultsLine line;
  if (!r.file.skip_to_test_start()) return;
  while (out && r.file.next(line, CSV_LINE_CHARS)) {
    // The rest of an over-long line, and the line itself, are no reading.
    bool whole = !skipping && line.ended;
    skipping = !line.ended;
    if (!whole) continue;
    std::string_view text = line.text;
    if (text.starts_with("*")) {
      std::string_view word = first_word(text);
      TextScanner scan(text);
      scan.skip_word();
      long long on = -1, c = -1;
      bool got = scan.integer(on);
      if (word == "*battery_test") {
        if (got && on == 0) break;
        continue;
      }
      if (!got || (on != 0 && on != 1) || !scan.integer(c) || c < 0 || c >= NUM_CHAN) continue;
      const std::optional<Phase> next = phase_after(word, on == 1);
      if (!next) continue;
      phase[static_cast<std::size_t>(c)] = phase_name(*next);
      for (Tally& tally : tallies) {
        if (tally.channel != static_cast<std::size_t>(c)) continue;
        if (*next == Phase::Discharge) ++tally.cycle;
        std::int32_t at = 0;
        TextScanner time(text);
        time.skip_word();
        time.skip_integer();
        time.skip_integer();
        time.integer(at);
        tally.capacity.start(tally.columns, *next, at);
      }
      continue;
    }
    std::vector<std::string_view> t = tokens(text);
    if (t.empty() || !seconds_token(t[0])) continue;
    std::int32_t seconds = 0;
    const bool timed = reading_time(t[0], seconds);
    out << t[0];
    for (const Column& col : columns) {
      out << ',';
      if (col.token == 0) {
        out << phase[static_cast<std::size_t>(col.channel)];
        continue;
      }
      float v = 0;
      if (col.token < t.size() && number_token(t[col.token], v) && !(col.channel >= 0 && v == -1.0f))
        out << t[col.token];
    }
    for (Tally& tally : tallies) {
      out << ',';
      if (tally.cycle != 0) out << tally.cycle;
      out << ',';
      if (!timed) continue;
      tally.capacity.reading(tally.columns, text, seconds);
      if (tally.capacity.phase() != Phase::None && tally.capacity.known())
        out << fixed_text(tally.capacity.mah(), 3);
    }
    out << '\n';
  }
}

}  // namespace zel
