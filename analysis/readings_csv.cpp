#include "analysis/readings_csv.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <ostream>
#include <string>
#include <vector>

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

// The phase a record line leaves its channel in; false when it is no phase record.
bool phase_after(std::string_view word, long long on, std::string_view& phase) {
  if (word == "*discharge") phase = on ? "discharge" : "recovery";
  else if (word == "*charge_quick") phase = on ? "quick" : "";
  else if (word == "*charge_standard") phase = on ? "standard" : "";
  else if (word == "*charge_trickle") phase = on ? "trickle" : "";
  else return false;
  return true;
}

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

  out << "seconds";
  for (const Column& col : columns) out << ',' << col.name;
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
      std::string_view next;
      if (got && (on == 0 || on == 1) && scan.integer(c) && c >= 0 && c < NUM_CHAN && phase_after(word, on, next))
        phase[static_cast<std::size_t>(c)] = next;
      continue;
    }
    std::vector<std::string_view> t = tokens(text);
    if (t.empty() || !seconds_token(t[0])) continue;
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
    out << '\n';
  }
}

}  // namespace zel
