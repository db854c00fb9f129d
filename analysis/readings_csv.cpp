#include "analysis/readings_csv.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <memory>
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

// Whole seconds, as the writer gives them: a '-' at most, then 1 to 10
// digits. `timed` when they fit the 32 bits reading_time reads them into.
bool seconds_token(const ReadingTokens::Token& t, bool& timed, std::int32_t& seconds) {
  const std::size_t sign = t.negative ? 1 : 0;
  if (!t.plain || t.start[0] == '+' || t.digits == 0 || t.digits > 10 || t.digits + sign != t.size) return false;
  timed = t.mantissa <= (t.negative ? 2147483648u : 2147483647u);
  if (timed) seconds = static_cast<std::int32_t>(t.negative ? -static_cast<std::int64_t>(t.mantissa) : t.mantissa);
  return true;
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

// The largest text thousandths() gives: a sign, 16 digits, the point and 3.
constexpr std::size_t THOUSANDTHS_CHARS = 21;

// %.3f of a value below 2^52 (any charge a pack gives) in integers: the
// value's exact thousandths, rounded half to even as printf rounds them,
// written to end at `end`; where the text begins. Nothing for a larger
// value (a current column gone wild), an infinity or NaN.
char* thousandths(char* end, double v) {
  std::uint64_t bits = 0;
  static_assert(sizeof bits == sizeof v);
  std::memcpy(&bits, &v, sizeof v);
  const int biased = static_cast<int>(bits >> 52 & 0x7ff);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0x7ff) return nullptr;
  const std::uint64_t m = biased == 0 ? fraction : fraction | std::uint64_t{1} << 52;
  const int shift = biased == 0 ? 1074 : 1075 - biased;  // v = m / 2^shift
  if (shift <= 0) return nullptr;
  const std::uint64_t x = m * 1000;  // below 2^63
  std::uint64_t q = 0;
  if (shift < 64) {
    q = x >> shift;
    const std::uint64_t rest = x & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    // Without a branch: which way a value rounds is anyone's guess.
    q += static_cast<std::uint64_t>(rest > half) | (static_cast<std::uint64_t>(rest == half) & q);
  }
  static constexpr char PAIRS[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  const unsigned f = static_cast<unsigned>(q % 1000);
  std::uint64_t whole = q / 1000;
  char* p = end - 4;
  p[0] = '.';
  p[1] = static_cast<char>('0' + f / 100);
  std::memcpy(p + 2, PAIRS + 2 * (f % 100), 2);
  while (whole >= 100) {
    p -= 2;
    std::memcpy(p, PAIRS + 2 * (whole % 100), 2);
    whole /= 100;
  }
  if (whole >= 10) {
    p -= 2;
    std::memcpy(p, PAIRS + 2 * whole, 2);
  } else {
    *--p = static_cast<char>('0' + whole);
  }
  if (bits >> 63) *--p = '-';
  return p;
}

// The rows are built in a plain buffer and go to the stream in large
// pieces: no allocation and no stream call per line or per cell. A row
// reserves its room once; its cells are added unchecked.
//
// The pieces are whole PIECEs until the last, so a file's pages fill a
// piece at a time: the kernel keeps them in large pages, which cost far
// less to write, commit and drop than pages filled across two writes.
class RowBuffer {
 public:
  static constexpr std::size_t PIECE = 64 * 1024;
  static constexpr std::size_t BYTES = 2 * PIECE;
  static constexpr std::size_t FIXED_CHARS = 400;  // fixed_text's own bound

  explicit RowBuffer(std::ostream& out) : out_(out), buf_(std::make_unique<char[]>(BYTES)) {
    p_ = buf_.get();
    end_ = p_ + BYTES;
  }
  RowBuffer(const RowBuffer&) = delete;
  RowBuffer& operator=(const RowBuffer&) = delete;

  // Room for n more bytes (at most PIECE); false once the stream has failed.
  bool reserve(std::size_t n) {
    // A whole piece goes as soon as it is built: what stays is less than a
    // piece, which leaves room for n.
    if (static_cast<std::size_t>(p_ - buf_.get()) >= PIECE || static_cast<std::size_t>(end_ - p_) < n)
      good_ = send_pieces();
    return good_;
  }
  void add(char c) { *p_++ = c; }
  [[gnu::always_inline]] void add(std::string_view s) {
    copy(p_, s.data(), s.size());
    p_ += s.size();
  }
  // printf's %.3f, as fixed_text gives it: at most FIXED_CHARS.
  void add_fixed3(double v) {
    char text[THOUSANDTHS_CHARS];
    if (const char* b = thousandths(text + sizeof text, v)) {
      add(std::string_view(b, static_cast<std::size_t>(text + sizeof text - b)));
      return;
    }
    auto res = std::to_chars(p_, p_ + FIXED_CHARS, v, std::chars_format::fixed, 3);
    if (res.ec != std::errc()) {
      *p_++ = '0';
      return;
    }
    p_ = res.ptr;
  }
  // Text of any length.
  void put(std::string_view s) {
    if (s.size() <= PIECE) {
      if (reserve(s.size())) add(s);
      return;
    }
    good_ = flush();
    if (good_) out_.write(s.data(), static_cast<std::streamsize>(s.size()));
    good_ = static_cast<bool>(out_);
  }
  // What is built goes to the stream; false once the stream has failed.
  bool flush() {
    if (p_ != buf_.get() && out_) out_.write(buf_.get(), p_ - buf_.get());
    p_ = buf_.get();
    return static_cast<bool>(out_);
  }

 private:
  // The whole pieces built go to the stream, the rest to the front.
  bool send_pieces() {
    const std::size_t built = static_cast<std::size_t>(p_ - buf_.get());
    const std::size_t whole = built / PIECE * PIECE;
    if (whole > 0 && out_) out_.write(buf_.get(), static_cast<std::streamsize>(whole));
    std::memmove(buf_.get(), buf_.get() + whole, built - whole);
    p_ = buf_.get() + (built - whole);
    return static_cast<bool>(out_);
  }

  // Cells are short: up to 16 bytes in overlapping moves that stay inside
  // both ranges, not by a call.
  [[gnu::always_inline]] static void copy(char* to, const char* from, std::size_t n) {
    if (n > 16) {
      std::memcpy(to, from, n);
    } else if (n >= 8) {
      std::uint64_t a, b;
      std::memcpy(&a, from, 8);
      std::memcpy(&b, from + n - 8, 8);
      std::memcpy(to, &a, 8);
      std::memcpy(to + n - 8, &b, 8);
    } else if (n >= 4) {
      std::uint32_t a, b;
      std::memcpy(&a, from, 4);
      std::memcpy(&b, from + n - 4, 4);
      std::memcpy(to, &a, 4);
      std::memcpy(to + n - 4, &b, 4);
    } else if (n > 0) {
      to[0] = from[0];
      to[n / 2] = from[n / 2];
      to[n - 1] = from[n - 1];
    }
  }

  std::ostream& out_;
  std::unique_ptr<char[]> buf_;
  char* p_;
  char* end_;
  bool good_ = true;
};

constexpr std::uint32_t POWERS_OF_TEN[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// Whether a token is a number as written (number_token), and whether it
// reads as -1. The writer's plain decimals are told from what the split
// read: with at most 7 digits a decimal is -1 as a float only when it is
// -1 exactly. Anything else goes the long way.
bool csv_number(const ReadingTokens::Token& t, bool& minus_one) {
  if (t.plain && t.digits > 0 && t.digits <= 7) {
    minus_one = t.negative && t.mantissa == POWERS_OF_TEN[t.decimals];
    return true;
  }
  float v = 0;
  if (!number_token(t.text(), v)) return false;
  minus_one = v == -1.0f;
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

  // Then, per channel, its cycle and the charge of the phase so far: at the
  // end of the row, where no column that was there before moves.
  struct Tally {
    std::size_t channel;
    ChannelColumns columns;
    std::uint32_t cycle = 0;  // discharges begun; 0: none yet
    PhaseCapacity capacity;
    // The cycle as its cell shows it, written when it changes.
    std::array<char, 12> cycle_text{};
    std::size_t cycle_size = 0;
  };
  std::vector<Tally> tallies;
  for (std::size_t c = 0; c < NUM_CHAN; ++c) {
    if (std::find(r.positions.begin(), r.positions.end(), c) == r.positions.end()) continue;
    tallies.push_back({c, channel_columns(r, c), 0, {}, {}, 0});
  }
  // The tokens a row needs: the time, each column's, the tallies' values.
  std::size_t up_to = 0;
  for (const Column& col : columns) up_to = std::max(up_to, col.token);
  for (const Tally& tally : tallies)
    for (std::size_t n : {tally.columns.volts, tally.columns.current})
      if (n != ChannelColumns::NONE) up_to = std::max(up_to, n);

  RowBuffer row(out);
  row.put("seconds");
  for (const Column& col : columns) {
    row.put(",");
    row.put(col.name);
  }
  for (const Tally& tally : tallies) {
    const std::string ch = "ch" + std::string(channel_name(tally.channel));
    row.put("," + ch + "_cycle," + ch + "_phase_mAh");
  }
  row.put("\n");
  // The most a row adds besides the text of its line.
  const std::size_t row_extra =
      columns.size() * 16 + tallies.size() * (2 + 10 + RowBuffer::FIXED_CHARS) + 1;

  std::array<std::string_view, NUM_CHAN> phase{};
  ReadingTokens t;
  bool skipping = false;
  ResultsLine line;
  if (!r.file.skip_to_test_start()) {
    row.flush();
    return;
  }
  while (r.file.next(line, CSV_LINE_CHARS)) {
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
        if (*next == Phase::Discharge) {
          ++tally.cycle;
          char* e = std::to_chars(tally.cycle_text.data(), tally.cycle_text.data() + tally.cycle_text.size(),
                                  tally.cycle).ptr;
          tally.cycle_size = static_cast<std::size_t>(e - tally.cycle_text.data());
        }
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
    t.split(text, up_to);
    const std::size_t count = t.count();
    if (count == 0) continue;
    std::int32_t seconds = 0;
    bool timed = false;
    if (!seconds_token(t.token(0), timed, seconds)) continue;
    if (!row.reserve(text.size() + row_extra)) return;
    row.add(t.token(0).text());
    for (const Column& col : columns) {
      row.add(',');
      if (col.token == 0) {
        row.add(phase[static_cast<std::size_t>(col.channel)]);
        continue;
      }
      bool minus_one = false;
      if (col.token >= count) continue;
      const ReadingTokens::Token& cell = t.token(col.token);
      if (csv_number(cell, minus_one) && !(col.channel >= 0 && minus_one)) row.add(cell.text());
    }
    for (Tally& tally : tallies) {
      row.add(',');
      row.add(std::string_view(tally.cycle_text.data(), tally.cycle_size));
      row.add(',');
      if (!timed) continue;
      tally.capacity.reading(tally.columns, t, seconds);
      if (tally.capacity.phase() != Phase::None && tally.capacity.known()) row.add_fixed3(tally.capacity.mah());
    }
    row.add('\n');
  }
  row.flush();
}

}  // namespace zel
