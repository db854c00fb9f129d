#include "analysis/phase_capacity.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zel {

std::optional<Phase> phase_after(std::string_view word, bool on) {
  if (word == "*discharge") return on ? Phase::Discharge : Phase::Recovery;
  if (word == "*charge_quick") return on ? Phase::Quick : Phase::None;
  if (word == "*charge_standard") return on ? Phase::Standard : Phase::None;
  if (word == "*charge_trickle") return on ? Phase::Trickle : Phase::None;
  return std::nullopt;
}

std::string_view phase_name(Phase phase) {
  switch (phase) {
    case Phase::Discharge: return "discharge";
    case Phase::Recovery: return "recovery";
    case Phase::Quick: return "quick";
    case Phase::Standard: return "standard";
    case Phase::Trickle: return "trickle";
    case Phase::None: break;
  }
  return "";
}

ChannelColumns channel_columns(const ResultsData& r, std::size_t channel) {
  ChannelColumns c;
  auto at = std::find(r.positions.begin(), r.positions.end(), channel);
  if (at == r.positions.end()) return c;
  c.volts = 1 + static_cast<std::size_t>(at - r.positions.begin());
  const ChannelBlock& b = r.channels[channel];
  c.cc_load = b.cc_load > 0 && std::isfinite(b.cc_load) ? b.cc_load : 0;
  c.r_load = b.r_load > 0 && std::isfinite(b.r_load) ? b.r_load : 0;
  for (std::size_t k = 0; k < NUM_ADDITIONAL; ++k) {
    const AdditionalChannelInfo& a = r.additional[k];
    if (a.name == ADDITIONAL_KIND_NAME[2] && additional_unit_channel(r, a) == channel) {
      c.current = 1 + r.positions.size() + k;
      break;
    }
  }
  return c;
}

namespace {

constexpr double POWERS_OF_TEN[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// A number as the writer gives them ("4.800", "-1.000", "22.5"), else
// whatever from_chars reads whole; false for anything else.
bool number_text(std::string_view t, float& value) {
  if (t.empty()) return false;
  const bool negative = t[0] == '-';
  if (negative || t[0] == '+') t.remove_prefix(1);
  // The writer's plain decimals, at most nine digits.
  std::uint64_t digits = 0;
  std::size_t count = 0, decimals = 0;
  bool point = false, plain = !t.empty();
  for (char c : t) {
    if (c >= '0' && c <= '9') {
      digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
      ++count;
      decimals += point;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      plain = false;
      break;
    }
  }
  if (plain && count > 0 && count <= 9) {
    const double v = static_cast<double>(digits) / POWERS_OF_TEN[decimals];
    value = static_cast<float>(negative ? -v : v);
    return true;
  }
  float v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v)) return false;
  value = negative ? -v : v;
  return true;
}

}  // namespace

void ReadingTokens::split(std::string_view line, std::size_t up_to) {
  done_ = true;
  count_ = 0;
  const char* p = line.data();
  const char* const end = p + line.size();
  while (count_ <= up_to && count_ < MAX) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    if (p >= end) break;
    Token& token = tokens_[count_++];
    token.start = p;
    token.negative = *p == '-';
    const char* const digits_start = p + (*p == '-' || *p == '+' ? 1 : 0);
    const char* e = digits_start;
    const char* point = nullptr;
    std::uint64_t mantissa = 0;
    bool plain = true;
    for (; e < end; ++e) {
      const unsigned d = static_cast<unsigned>(static_cast<unsigned char>(*e)) - '0';
      if (d < 10) {
        mantissa = mantissa * 10 + d;
        continue;
      }
      if (*e == ' ' || *e == '\t') break;
      if (*e == '.' && !point) {
        point = e;
        continue;
      }
      plain = false;
      while (e < end && *e != ' ' && *e != '\t') ++e;
      break;
    }
    token.size = static_cast<std::size_t>(e - p);
    token.plain = plain;
    // Only digits are left besides the point.
    token.digits = static_cast<std::uint32_t>(e - digits_start) - (point ? 1 : 0);
    token.decimals = point ? static_cast<std::uint32_t>(e - point - 1) : 0;
    token.mantissa = mantissa;
    p = e;
  }
}

bool ReadingTokens::value(std::size_t n, float& v) const {
  if (n >= count_) return false;
  const Token& t = tokens_[n];
  // number_text's plain path, from what the split read.
  if (t.plain && t.digits > 0 && t.digits <= 9) {
    const double d = static_cast<double>(t.mantissa) / POWERS_OF_TEN[t.decimals];
    v = static_cast<float>(t.negative ? -d : d);
    return true;
  }
  return number_text(t.text(), v);
}

bool reading_token(std::string_view line, std::size_t n, float& value) {
  if (n == ChannelColumns::NONE) return false;
  const char* p = line.data();
  const char* const end = p + line.size();
  for (std::size_t k = 0;; ++k) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    if (p >= end) return false;
    const char* e = p;
    while (e < end && *e != ' ' && *e != '\t') ++e;
    if (k == n) return number_text(std::string_view(p, static_cast<std::size_t>(e - p)), value);
    p = e;
  }
}

void PhaseCapacity::start(const ChannelColumns& columns, Phase phase, std::int32_t t) {
  *this = PhaseCapacity{};
  phase_ = phase;
  last_t_ = t;
  // A discharge without a load in the header drew no current the file tells.
  known_ = columns.current != ChannelColumns::NONE || phase == Phase::Recovery ||
           (phase == Phase::Discharge && (columns.cc_load > 0 || columns.r_load > 0));
}

void PhaseCapacity::reading(const ChannelColumns& columns, std::string_view line, std::int32_t t) {
  float volts = 0;
  if (!reading_token(line, columns.volts, volts)) volts = -1.0f;
  reading(columns, line, t, volts);
}

void PhaseCapacity::reading(const ChannelColumns& columns, std::string_view line, std::int32_t t,
                            float volts) {
  add(columns, t, volts, [&](float& column) { return reading_token(line, columns.current, column); });
}

void PhaseCapacity::reading(const ChannelColumns& columns, const ReadingTokens& tokens, std::int32_t t) {
  float volts = 0;
  if (!tokens.value(columns.volts, volts)) volts = -1.0f;
  add(columns, t, volts, [&](float& column) { return tokens.value(columns.current, column); });
}

template <class Current>
void PhaseCapacity::add(const ChannelColumns& columns, std::int32_t t, float volts, const Current& current) {
  if (phase_ == Phase::None) return;
  const double dt = t > last_t_ ? static_cast<double>(t) - last_t_ : 0.0;
  last_t_ = std::max(last_t_, t);
  if (volts == -1.0f) return;
  last_volts_ = volts;
  seconds_ += dt;
  volt_seconds_ += volts * dt;
  if (!known_) return;
  double ma = 0;
  if (columns.current != ChannelColumns::NONE) {
    float column = 0;
    if (current(column)) ma = std::fabs(column);
  } else if (phase_ == Phase::Discharge) {
    ma = columns.cc_load + (columns.r_load > 0 ? volts * 1000.0 / columns.r_load : 0.0);
  }
  const double charge = ma * dt / 3600.0;
  mah_ += charge;
  volt_mah_ += volts * charge;
}

double PhaseCapacity::mean_volts() const {
  if (known_ && mah_ > 0) return volt_mah_ / mah_;
  return seconds_ > 0 ? volt_seconds_ / seconds_ : 0.0;
}

}  // namespace zel
