// The charge a pack gives or takes in one phase, summed from the reading
// lines of a results file as far as the file tells the current: the net
// current of a current column that belongs to the channel when the test
// recorded one; else in a discharge the header's loads (the constant
// current, and the reading's voltage over the resistive load), and nothing
// in a recovery. A charge without a current column, or a discharge without
// one and without a load in the header, is not told.
//
// A reading line holds the mean since the line before it, so each reading
// stands for the time since the previous one (or since the phase began); a
// failed reading (-1) adds nothing, as the test itself counted nothing then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "analysis/results_data.h"

namespace zel {

enum class Phase { None, Discharge, Recovery, Quick, Standard, Trickle };

// The phase a record line leaves its channel in ("*discharge 0" leaves it
// in recovery); nothing for a word that is no phase record.
std::optional<Phase> phase_after(std::string_view word, bool on);
// "discharge", "recovery", "quick", "standard", "trickle", or "".
std::string_view phase_name(Phase phase);

// Where a channel's values stand in a reading line and what the header
// says of its loads.
struct ChannelColumns {
  static constexpr std::size_t NONE = static_cast<std::size_t>(-1);
  std::size_t volts = NONE;    // token of the voltage (the time is token 0)
  std::size_t current = NONE;  // token of its current column
  float cc_load = 0;           // mA
  float r_load = 0;            // ohms
};
ChannelColumns channel_columns(const ResultsData& r, std::size_t channel);

// Token n of a reading line as a number; false when it has none there.
bool reading_token(std::string_view line, std::size_t n, float& value);

// The first tokens of a reading line, split once for every value read,
// each looked at as a plain decimal on the way.
class ReadingTokens {
 public:
  // The time, two voltages and five additional values.
  static constexpr std::size_t MAX = 8;
  // Left as they are beyond count_: a line read costs no clearing.
  struct Token {
    const char* start;
    std::size_t size;
    // A sign, then only digits and at most one point ("4.800", "-1.000",
    // "22", ".5"). Of a plain token only: `digits` digits in all (their
    // value `mantissa` while they fit), `decimals` of them after the point.
    bool plain;
    bool negative;
    std::uint32_t digits, decimals;
    std::uint64_t mantissa;
    std::string_view text() const { return {start, size}; }
  };

  ReadingTokens() = default;
  ReadingTokens(std::string_view line, std::size_t up_to) { split(line, up_to); }
  // Tokens 0 to up_to of the line, once.
  void split(std::string_view line, std::size_t up_to);
  bool split_done() const { return done_; }
  std::size_t count() const { return count_; }
  // n < count().
  const Token& token(std::size_t n) const { return tokens_[n]; }
  bool value(std::size_t n, float& v) const;

 private:
  Token tokens_[MAX];
  std::size_t count_ = 0;
  bool done_ = false;
};

class PhaseCapacity {
 public:
  void start(const ChannelColumns& columns, Phase phase, std::int32_t t);
  // A reading line of the channel during the phase; with its voltage read
  // already (-1: none).
  void reading(const ChannelColumns& columns, std::string_view line, std::int32_t t);
  void reading(const ChannelColumns& columns, std::string_view line, std::int32_t t, float volts);
  // The same, from the line split already up to the channel's columns.
  void reading(const ChannelColumns& columns, const ReadingTokens& tokens, std::int32_t t);

  Phase phase() const { return phase_; }
  // The current of the phase is told: by the column, or by the loads.
  bool known() const { return known_; }
  double mah() const { return mah_; }
  // The mean voltage: weighted by the charge where the current is told,
  // else by the time; 0 without a reading.
  double mean_volts() const;
  // The last reading's voltage, or -1.
  float last_volts() const { return last_volts_; }

 private:
  // `current(value)` reads the current column's value, only when needed.
  template <class Current>
  void add(const ChannelColumns& columns, std::int32_t t, float volts, const Current& current);

  Phase phase_ = Phase::None;
  std::int32_t last_t_ = 0;
  bool known_ = false;
  double mah_ = 0, volt_mah_ = 0;
  double seconds_ = 0, volt_seconds_ = 0;
  float last_volts_ = -1.0f;
};

}  // namespace zel
