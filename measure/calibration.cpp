/*
 * Finds the calibration text, parses it into the ideal and measured records, and turns current
 * codes into milliamperes from them. load_calibration picks the source, read_calibration cuts it
 * into lines, and read_line_fields stores each line's values through a LineFields cursor. A value
 * that does not convert leaves its field as it was, so unset marks survive for the plausibility
 * check. Load before calling current_ma, which otherwise finds only unset entries.
 */
#include "measure/calibration.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string_view>

#include "platform/console.h"
#include "platform/exit.h"
#include "platform/files.h"

namespace zel {


namespace {

constexpr const char* CAL_FILE_NAME = "ZEL.CAL";
constexpr std::size_t CAL_LINE_CHARS = 80;

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The fields of one line, read as scanf's %s, %d, %u and %f read them, but
// wide and range-checked: a value that does not fit does not convert.
class LineFields {
 public:
  // Keeps a view, not a copy, so the line must outlive this object.
  explicit LineFields(std::string_view text) : s_(text) {}

  bool word(std::string& out) {
    skip_blanks();
    std::size_t start = pos_;
    while (pos_ < s_.size() && !is_blank(s_[pos_])) ++pos_;
    if (pos_ == start) return false;
    out.assign(s_.substr(start, pos_ - start));
    return true;
  }

  // The position and out change only on success, which lets callers pass record fields directly
  // and keep their defaults on failure. Reading stops at the first non-digit: "12.5" gives 12 and
  // leaves ".5" for the next field.
  template <class Int>
  bool integer(Int& out) {
    skip_blanks();
    std::size_t p = pos_;
    bool negative = false;
    // The sign is taken by hand because from_chars refuses a leading '+'.
    if (p < s_.size() && (s_[p] == '+' || s_[p] == '-')) negative = s_[p++] == '-';
    std::size_t digits = p;
    while (p < s_.size() && s_[p] >= '0' && s_[p] <= '9') ++p;
    if (p == digits) return false;
    long long magnitude = 0;
    auto [end, ec] = std::from_chars(s_.data() + digits, s_.data() + p, magnitude);
    (void)end;
    // Catches digit strings too long even for long long; the test below narrows to the field, so
    // 70000 fails for a 16-bit one.
    if (ec != std::errc()) return false;
    long long value = negative ? -magnitude : magnitude;
    if (value < static_cast<long long>(std::numeric_limits<Int>::min()) ||
        value > static_cast<long long>(std::numeric_limits<Int>::max()))
      return false;
    pos_ = p;
    out = static_cast<Int>(value);
    return true;
  }

  bool real(float& out) {
    skip_blanks();
    std::size_t p = pos_;
    if (p < s_.size() && s_[p] == '+') ++p;
    float value = 0.0f;
    auto [end, ec] = std::from_chars(s_.data() + p, s_.data() + s_.size(), value,
                                     std::chars_format::general);
    // from_chars accepts "inf" and "nan" as valid text, hence the separate finite test.
    if (ec != std::errc() || !std::isfinite(value)) return false;
    pos_ = static_cast<std::size_t>(end - s_.data());
    out = value;
    return true;
  }

  // The rest of the line after the current position and one blank.
  std::string_view rest_after_blank() const {
    // Only one blank is dropped, so further indentation stays part of the comment text.
    std::size_t p = pos_;
    if (p < s_.size() && is_blank(s_[p])) ++p;
    return s_.substr(p);
  }

 private:
  void skip_blanks() {
    while (pos_ < s_.size() && is_blank(s_[pos_])) ++pos_;
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

bool channel_ok(int i) { return i >= 0 && i < NUM_CHAN; }

}  // namespace

int Calibration::load_calibration(const CalFileSource& unit_file) {
  std::ifstream in;
  std::string name = CAL_FILE_NAME;
  if (!open_input(name, in)) {
    name = program_directory() + CAL_FILE_NAME;
    if (!open_input(name, in)) {
      // Calling an empty std::function throws, so a missing source is turned into empty text,
      // which counts as no file.
      std::string text = unit_file ? unit_file() : std::string();
      if (text.empty()) {
        con() << "\nCalibration file \"" << name << "\" NOT found.\n";
        return 1;
      }
      std::istringstream own(text);
      return read_calibration(own);
    }
  }
  return read_calibration(in);
}

int Calibration::read_calibration(std::istream& in) {
  std::string line;
  bool ended = true;
  bool in_long_line = false;
  while (read_line(in, line, CAL_LINE_CHARS, &ended)) {
    // The previous piece's state must be saved before it is overwritten. A 200-character line
    // arrives as 80, 80 and 40: the first piece is parsed, the other two are skipped.
    bool continuation = in_long_line;
    in_long_line = !ended;
    if (continuation) continue;
    std::size_t nul = line.find('\0');
    if (nul != std::string::npos) line.resize(nul);
    read_line_fields(line);
  }
  // Only a version the file gave can be wrong; a missing one fails the
  // whole-record check instead.
  if (measured.version != CAL_UNSET_WORD && check_calibration(CalField::version) != 0) {
    // The check runs after the whole file, so the records already hold its values when 2 is
    // returned.
    con() << "\nInvalid version number in calibration file.\nCopy " << CAL_FILE_NAME
          << " from your original diskette into your ZEL directory.\n";
    return 2;
  }
  return 0;
}

void Calibration::read_line_fields(const std::string& line) {
  LineFields f(line);
  std::string key;
  // word() goes first: it fails on an empty or blank line, which makes line[0] valid to read.
  if (!f.word(key) || line[0] == '*' || key == "ZEL") return;

  CalData& d = ideal;
  CalData& m = measured;
  // Shared by the lambdas below, which fill them by reference while moving f along the line.
  std::int16_t i = 0, j = 0;

  // "key: i ideal measured", i a channel.
  auto channel_pair = [&](CalFloats<2>& ideal_v, CalFloats<2>& measured_v) {
    if (!f.integer(i) || !channel_ok(i)) return;
    // The measured value is read only after the ideal one converted; otherwise it would be taken
    // from the wrong place in the line.
    if (f.real(ideal_v[i])) f.real(measured_v[i]);
  };
  // "key: i value", i a channel, the measured record only.
  auto channel_value = [&](CalFloats<2>& measured_v) {
    if (f.integer(i) && channel_ok(i)) f.real(measured_v[i]);
  };
  // "key: i j ...", both indexes within their tables.
  auto table_index = [&](int entries) {
    // The short-circuit order follows the file's order: channel, then entry. With 2 entries, "cal:
    // 0 2" is ignored since j must be 0 or 1.
    return f.integer(i) && channel_ok(i) && f.integer(j) && j >= 0 && j < entries;
  };

  // Keywords match exactly, with case and colon; an unknown one falls through the chain and is
  // ignored.
  if (key == "version:") {
    f.integer(m.version);
  } else if (key == "model:") {
    std::string name;
    if (f.word(name)) m.model = name.substr(0, CAL_MODEL_CHARS);
  } else if (key == "comment:") {
    m.comment = std::string(f.rest_after_blank().substr(0, CAL_COMMENT_CHARS));
    con() << "\n" << m.comment << "\n\n" << norm_video;
  } else if (key == "serial_number:") {
    f.integer(m.serial_number);
  } else if (key == "options:") {
    // The third number is read and dropped; extended_ad keeps its default of 0.
    long unused = 0;
    if (f.integer(m.fan_installed) && f.integer(m.ad_bits)) f.integer(unused);
  } else if (key == "PowerSupply:") {
    f.integer(m.power_supply);
  } else if (key == "limits:") {
    if (!f.integer(i) || !channel_ok(i)) return;
    // A repeated line for a channel marks max_power with CAL_DUPLICATE instead of replacing it.
    // Further repeats keep the mark, as it too differs from CAL_UNSET.
    if (m.max_power[i] != CAL_UNSET) {
      m.max_power[i] = CAL_DUPLICATE;
      return;
    }
    if (f.real(m.max_power[i]) && f.integer(m.max_load_current[i])) f.integer(m.overtemp_limit[i]);
  } else if (key == "fan:") {
    if (!f.integer(i) || !channel_ok(i)) return;
    FanRecord& fan = m.fan[i];
    if (f.real(fan.fan_on_power)) f.real(fan.fan_overtemp_limit);
    // These two are fixed here, not read, and are set even if the line's numbers fail to convert.
    fan.fan_max_power = 18.0f;
    fan.fan_on_current = 1000.0f;
  } else if (key == "ADref:") {
    if (f.real(d.ad_ref)) f.real(m.ad_ref);
  } else if (key == "supplyV:") {
    if (f.real(d.supply_v)) f.real(m.supply_v);
  } else if (key == "chargerV:") {
    channel_pair(d.charger_v, m.charger_v);
  } else if (key == "temp:") {
    channel_pair(d.temp, m.temp);
  } else if (key == "cal:") {
    if (table_index(2) && f.real(d.volt_scale[i][j])) f.real(m.volt_scale[i][j]);
  } else if (key == "load:") {
    if (table_index(NUM_LOAD) && f.real(d.load[i][j])) f.real(m.load[i][j]);
  } else if (key == "highIchg:") {
    // The file gives amperes.
    if (!table_index(NUM_LOAD) || !f.real(d.high_ichg[i][j])) return;
    // Scaled only after a successful read: an unset −1 would become −1000 and no longer compare
    // equal to CAL_UNSET. A value of 2.5 is stored as 2500.
    d.high_ichg[i][j] *= 1000.0f;
    if (f.real(m.high_ichg[i][j])) m.high_ichg[i][j] *= 1000.0f;
  } else if (key == "IAmpGain:") {
    if (!f.integer(i) || !channel_ok(i)) return;
    // The offset may be left out, since its default is 0 rather than unset.
    if (f.real(d.iamp_gain[i]) && f.real(m.iamp_gain[i])) f.real(m.iamp_offset[i]);
  } else if (key == "ISource:") {
    channel_pair(d.isource, m.isource);
  } else if (key == "ibias_kRnA:") {
    if (!f.integer(i) || !channel_ok(i)) return;
    IBiasRecord& bias = m.ibias[i];
    // Set before the numbers are read, so it records that the line was present, not that its
    // values converted.
    bias.given = 1;
    if (f.real(bias.bias_a)) f.real(bias.bias_b);
  } else if (key == "attn:") {
    if (table_index(4)) f.real(m.attn[i][j]);
  } else if (key == "supplyR:") {
    // No channel index here: the two values follow each other, channel 0 first.
    if (f.real(m.supply_r[0])) f.real(m.supply_r[1]);
  } else if (key == "IShunt:") {
    channel_value(m.ishunt);
  } else if (key == "IShuntS:") {
    channel_value(m.ishunt_s);
  } else if (key == "LEDR:") {
    channel_value(m.led_r);
  } else if (key == "IAmpRes:") {
    channel_value(m.iamp_res);
  }
}

// The code is normalised first, then resolved by range. On channel 0, code 65002 reads entry 2 of
// channel 1's measured high-current table, while a plain 500 stays 500.
std::uint16_t Calibration::current_ma(int channel, unsigned code, float factor) const {
  ZEL_ASSERT(channel >= 0 && channel < NUM_CHAN, "CAL");
  unsigned current = normalise_current_code(code);
  double ma = current;
  if (current == FULL_CHARGE) {
    // Uses the design current, not the measured one: a source of 1500 mA with factor 0.5 gives
    // 750.
    ma = std::trunc(static_cast<double>(factor) * ideal.isource[channel]);
  } else if (current >= HIGH_CHG_CURRENT) {
    ZEL_ASSERT(current - HIGH_CHG_CURRENT < NUM_LOAD, "CAL");
    int other = channel == 0 ? 1 : 0;
    ma = std::trunc(measured.high_ichg[other][current - HIGH_CHG_CURRENT]);
  }
  if (!(ma > 0.0)) return 0;  // an unset entry (−1) or a NaN factor
  // Both limits come before the cast, because converting an out-of-range double to an integer is
  // undefined.
  if (ma > 65535.0) return 65535;
  return static_cast<std::uint16_t>(ma);
}

}  // namespace zel
