#include "analysis/results_reader.h"

#include <optional>
#include <ostream>

#include "analysis/results_text.h"
#include "analysis/results_report.h"
#include "ui/text_scanner.h"

namespace zel {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "%*s %u": the channel index after the keyword, when it names a channel.
std::optional<std::size_t> channel_of(std::string_view text) {
  TextScanner scan(text);
  long long c = -1;
  if (!scan.skip_word() || !scan.integer(c) || c < 0 || c >= NUM_CHAN) return std::nullopt;
  return static_cast<std::size_t>(c);
}

// "%Nd": at most `width` characters (the sign among them) after the blanks.
std::optional<int> narrow_integer(std::string_view t, std::size_t& p, std::size_t width) {
  while (p < t.size() && is_blank(t[p])) ++p;
  std::size_t start = p, limit = std::min(t.size(), p + width);
  bool negative = false;
  if (p < limit && (t[p] == '+' || t[p] == '-')) negative = t[p++] == '-';
  std::size_t digits = p;
  int v = 0;
  while (p < limit && is_digit(t[p])) v = v * 10 + (t[p++] - '0');
  if (p == digits) {
    p = start;
    return std::nullopt;
  }
  return negative ? -v : v;
}

// "identification 030": version 3 in two digits, then sub-version 0.
void read_identification(ResultsData& r, std::string_view text) {
  std::size_t p = text.find_first_not_of(" \t");
  if (p == std::string_view::npos) return;
  while (p < text.size() && !is_blank(text[p])) ++p;
  std::optional<int> version = narrow_integer(text, p, 2);
  if (!version) return;
  r.version = static_cast<std::int16_t>(*version);
  if (std::optional<int> sub = narrow_integer(text, p, 1)) r.sub_version = static_cast<std::int16_t>(*sub);
}

// The text after the keyword's channel number, from the blank that follows it.
std::string_view after_channel_number(std::string_view text) {
  std::size_t p = text.find_first_not_of(" \t");
  p = text.find_first_of(" \t", p);
  if (p == std::string_view::npos) return {};
  p = text.find_first_not_of(" \t", p);
  if (p == std::string_view::npos) return {};
  if (text[p] == '+' || text[p] == '-') ++p;
  while (p < text.size() && is_digit(text[p])) ++p;
  p = text.find(' ', p);
  return p == std::string_view::npos ? std::string_view() : text.substr(p);
}

std::string_view from(std::string_view text, std::size_t index, std::size_t max_chars) {
  return index < text.size() ? text.substr(index, max_chars) : std::string_view();
}

// One header line; false when it names a channel or a range the unit lacks.
bool header_line(ResultsData& r, std::string_view word, std::string_view text) {
  TextScanner scan(text);
  scan.skip_word();
  // The keywords that carry a channel number.
  auto channel_block = [&]() -> ChannelBlock* {
    std::optional<std::size_t> c = channel_of(text);
    if (!c) return nullptr;
    scan.skip_integer();
    return &r.channels[*c];
  };

  if (word.starts_with("identification")) {
    read_identification(r, text);
  } else if (word == "serial_number") {
    scan.integer(r.serial_number);
  } else if (word == "channel") {
    std::optional<std::size_t> c = channel_of(text);
    if (!c) return false;
    scan.skip_integer();
    ChannelBlock& b = r.channels[*c];
    if (scan.integer(b.present) && b.present != 0 && r.positions.size() < NUM_CHAN)
      r.positions.push_back(static_cast<std::uint16_t>(*c));
  } else if (word == "cut_off_voltage") {
    ChannelBlock* b = channel_block();
    if (!b) return false;
    scan.floating(b->cutoff);
  } else if (word == "q_current" || word == "range_v") {
    TextScanner ranges(text);
    long long c = -1, range = -1;
    ranges.skip_word();
    if (!ranges.integer(c) || !ranges.integer(range) || c < 0 || c >= NUM_CHAN || range < 0 ||
        range >= 2)
      return false;
    ChannelBlock& b = r.channels[static_cast<std::size_t>(c)];
    float& target = word == "q_current" ? b.q_current[static_cast<std::size_t>(range)]
                                        : b.full_scale[static_cast<std::size_t>(range)];
    ranges.floating(target);
  } else if (word == "n_cells") {
    ChannelBlock* b = channel_block();
    if (!b) return false;
    scan.integer(b->n_cells);
  } else if (word == "I_load") {
    ChannelBlock* b = channel_block();
    if (!b) return false;
    scan.floating(b->cc_load);
  } else if (word == "R_load") {
    ChannelBlock* b = channel_block();
    if (!b) return false;
    scan.floating(b->r_load);
  } else if (word == "desc") {
    r.description = from(text, 5, DESCRIPTION_CHARS);
  } else if (word == "model") {
    r.model = from(text, 6, MODEL_CHARS);
  } else if (word == "charge_type") {
    ChannelBlock* b = channel_block();
    if (!b) return false;
    scan.word(b->charge_type, CHARGE_TYPE_NAME_CHARS);
  } else if (word == "bp_fn") {
    ChannelBlock* b = channel_block();
    if (!b) return false;
    scan.word(b->profile_name, PROFILE_NAME_CHARS);
  } else if (word == "bp_desc") {
    ChannelBlock* b = channel_block();
    if (!b) return false;
    b->profile_comment = after_channel_number(text).substr(0, PROFILE_COMMENT_CHARS);
  } else if (word == "combined") {
    ChannelBlock* b = channel_block();
    if (!b) return false;
    scan.integer(b->combined);
  } else if (word == "additional") {
    long long k = -1;
    if (!scan.integer(k) || k < 0 || k >= NUM_ADDITIONAL) return true;
    AdditionalChannelInfo& a = r.additional[static_cast<std::size_t>(k)];
    std::string name;
    if (scan.word(name, ADDITIONAL_NAME_CHARS)) {
      a.name = name;
      scan.integer(a.code);
    }
  } else if (word == "Battery") {
    std::string date, time;
    scan.skip_word();
    scan.skip_word();
    if (scan.word(date, TEST_DATE_CHARS) && scan.word(time, TEST_DATE_CHARS)) {
      r.test_date = (date + " " + time).substr(0, TEST_DATE_CHARS);
      std::string start = date + " " + time;
      start.resize(start.size() >= 3 ? start.size() - 3 : 0);  // without the seconds
      add_note_line(r, "Test start: " + start);
    }
  }
  return true;
}

// "*battery_profile 1 P PATH": the unit channel of position P, whose
// profile the lines that follow are a copy of.
std::optional<std::size_t> copied_channel(const ResultsData& r, std::string_view text) {
  TextScanner scan(text);
  long long on = -1, position = -1;
  if (!scan.skip_word() || !scan.integer(on) || on != 1 || !scan.integer(position) || position < 0 ||
      static_cast<std::size_t>(position) >= r.positions.size())
    return std::nullopt;
  return r.positions[static_cast<std::size_t>(position)];
}

// The rated capacity of the copied profile ("rated_cap=2000mAh").
void rated_capacity(ResultsData& r, std::size_t channel, std::string_view text) {
  constexpr std::string_view KEY = "rated_cap=";
  if (!text.starts_with(KEY)) return;
  TextScanner scan(text.substr(KEY.size()));
  std::int32_t mah = 0;
  if (scan.integer(mah) && mah > 0) r.channels[channel].rated_capacity = mah;
}

}  // namespace

int read_results_header(ResultsData& r) {
  r.file.rewind();
  TestStartFinder finder;
  ResultsLine line;
  // The channel whose profile copy is being passed over, if it has one.
  std::optional<std::size_t> copy_channel;
  while (r.file.next(line)) {
    // The first two lines, a profile copy and the profile lines around it
    // are read by the finder alone.
    const bool copy_or_title = finder.in_profile_copy() || finder.pieces() < 2;
    const TestStartFinder::Verdict verdict = finder.feed(line);
    if (verdict == TestStartFinder::Verdict::Start) break;
    // A damaged start record: what follows is not what the writer wrote.
    if (verdict == TestStartFinder::Verdict::Broken) return READ_CORRUPT;
    if (!copy_or_title && finder.in_profile_copy()) copy_channel = copied_channel(r, line.text);
    if (copy_or_title && finder.in_profile_copy() && copy_channel) rated_capacity(r, *copy_channel, line.text);
    std::string_view word = first_word(line.text);
    if (copy_or_title || word.empty() || word == "*battery_profile") continue;
    if (!header_line(r, word, line.text)) return READ_CORRUPT;
  }
  list_test_parameters(r, r.out());
  if (r.version == 0) return READ_CORRUPT;
  if (r.version == 2 || r.version == 3) return READ_GO_ON;
  r.err() << "Wrong version in test results file, unable to proceed.\n" << std::flush;
  return READ_REPORTED;
}

}  // namespace zel
