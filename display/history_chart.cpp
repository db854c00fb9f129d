#include "display/history_chart.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "battery_run/battery_run.h"
#include "display/screen_frame.h"
#include "display/value_formats.h"
#include "platform/console.h"
#include "ui/manipulators.h"

namespace zel {

namespace {

constexpr char BLANK = ' ';
constexpr char LEFT_HALF = static_cast<char>(221);   // ▌
constexpr char RIGHT_HALF = static_cast<char>(222);  // ▐
constexpr char FULL = static_cast<char>(219);        // █
constexpr int TEXT_COLOUR = 7;
constexpr int BAR_RIGHT = 78;

// Left, centre and right cell by the fifth of a column the value reaches.
struct Glyphs {
  char left, centre, right;
};
constexpr std::array<Glyphs, 5> MARKER{{
    {RIGHT_HALF, LEFT_HALF, BLANK},
    {BLANK, LEFT_HALF, BLANK},
    {BLANK, FULL, BLANK},
    {BLANK, RIGHT_HALF, BLANK},
    {BLANK, RIGHT_HALF, LEFT_HALF},
}};

int columns(const BatteryTest& t) { return std::clamp<int>(t.chan_count, 0, NUM_CHAN); }

bool valid(float v) { return v != NO_READING && std::isfinite(v); }

int colour_of(const ActiveChannel& a) {
  return a.channel >= 0 && a.channel < NUM_CHAN ? HISTORY_COLOUR[static_cast<std::size_t>(a.channel)]
                                                : TEXT_COLOUR;
}

std::int32_t seconds_shown(std::uint32_t s) {
  return static_cast<std::int32_t>(std::min<std::uint32_t>(s, 0x7FFFFFFF));
}

}  // namespace

void draw_marker(std::ostream& body, int row, float v, float lo, float hi, int a, int b, int colour) {
  if (!valid(v) || !(hi > lo) || b < a) return;
  double clamped = std::min(std::max(static_cast<double>(v), static_cast<double>(lo)), static_cast<double>(hi));
  double p = a + (b - a + 1) * (clamped - lo) / (static_cast<double>(hi) - lo);
  // The top of the scale stays on the bar's last column, off the border.
  if (p >= b + 1) p = b + 0.999;
  int c = static_cast<int>(p);
  int f = std::min(static_cast<int>((p - c) * 5.0), 4);
  const Glyphs& g = MARKER[static_cast<std::size_t>(f)];
  body << in_colour(colour);
  if (p >= a + 1)
    body << set_xy(c - 1, row) << g.left << g.centre;
  else
    body << set_xy(c, row) << g.centre;
  if (b > p) body << g.right;
  body << in_colour(TEXT_COLOUR);
}

void HistoryChart::reset() {
  for (auto& s : samples_) s.fill(0.0f);
  times_.fill(0);
  write_index_ = 0;
  count_ = 0;
  period_ = HISTORY_SAMPLE_PERIOD;
  calls_ = 0;
  in_order_ = true;
  lo_.fill(0.0f);
  hi_.fill(0.1f);
}

void HistoryChart::set_bounds(const BatteryTest& t) {
  for (int p = 0; p < columns(t); ++p) {
    const ActiveChannel& a = t.position(p);
    const auto& samples = samples_[static_cast<std::size_t>(p)];
    bool have = false;
    float lo = 0;
    auto consider = [&](float v) {
      if (!valid(v)) return;
      lo = have ? std::min(lo, v) : v;
      have = true;
    };
    consider(a.voltage);
    consider(static_cast<float>(a.n_cells) * a.cutoff);
    for (int k = 0; k < count_; ++k) consider(samples[static_cast<std::size_t>(k)]);
    lo = std::max(std::trunc(lo - 0.2f), 0.0f);
    float top = std::max(valid(a.voltage) ? a.voltage : 0.0f, a.peak_voltage);
    float hi = top * 1.1f;
    if (lo >= hi) hi = lo + 0.1f;
    lo_[static_cast<std::size_t>(p)] = lo;
    hi_[static_cast<std::size_t>(p)] = hi;
  }
}

bool HistoryChart::outside_bounds(const BatteryTest& t) const {
  for (int p = 0; p < columns(t); ++p) {
    float v = t.position(p).voltage;
    if (valid(v) && (v < lo_[static_cast<std::size_t>(p)] || v > hi_[static_cast<std::size_t>(p)]))
      return true;
  }
  return false;
}

void HistoryChart::draw_row(const BatteryTest& t, std::ostream& body, int row, std::uint32_t seconds,
                            const std::array<float, NUM_CHAN>& volts, bool in_order) {
  const int n = columns(t);
  body << in_colour(TEXT_COLOUR) << set_xy(LABEL_COLUMN, row) << duration_long(seconds_shown(seconds));
  for (int p = 0; p < n; ++p)
    body << set_xy(channel_column(p), row) << fixed_field(volts[static_cast<std::size_t>(p)], 3, 6) << "V";
  const int a = channel_column(n), b = BAR_RIGHT;
  for (int k = 0; k < n; ++k) {
    int p = in_order ? k : n - 1 - k;
    auto i = static_cast<std::size_t>(p);
    draw_marker(body, row, volts[i], lo_[i], hi_[i], a, b, colour_of(t.position(p)));
  }
}

void HistoryChart::redraw(const BatteryTest& t, std::ostream& body) {
  const int n = columns(t);
  body << set_xy(LABEL_COLUMN, BODY_TOP) << "  Time";
  for (int p = 0; p < n; ++p) {
    const ActiveChannel& a = t.position(p);
    body << set_xy(channel_column(p), BODY_TOP) << in_colour(colour_of(a)) << " ch" << channel_name(a.channel)
         << in_colour(TEXT_COLOUR);
  }
  set_bounds(t);
  for (int k = 0; k < count_; ++k) {
    auto slot = static_cast<std::size_t>((write_index_ - 1 - k + HISTORY_SIZE) % HISTORY_SIZE);
    std::array<float, NUM_CHAN> volts{};
    for (int p = 0; p < n; ++p) volts[static_cast<std::size_t>(p)] = samples_[static_cast<std::size_t>(p)][slot];
    draw_row(t, body, HISTORY_FIRST_ROW + k, times_[slot], volts, in_order_);
    in_order_ = !in_order_;
  }
  draw_frame_row(body, HISTORY_FIRST_ROW, n);
  draw_separators(body, n);
}

void HistoryChart::draw_present(const BatteryTest& t, std::ostream& body) {
  const int n = columns(t);
  std::array<float, NUM_CHAN> volts{};
  for (int p = 0; p < n; ++p) volts[static_cast<std::size_t>(p)] = t.position(p).voltage;
  // A marker that moved on leaves nothing behind.
  const int a = channel_column(n);
  if (a <= BAR_RIGHT)
    body << in_colour(TEXT_COLOUR) << set_xy(a, HISTORY_FIRST_ROW) << std::string(static_cast<std::size_t>(BAR_RIGHT - a + 1), ' ');
  draw_row(t, body, HISTORY_FIRST_ROW, t.elapsed, volts, in_order_);
}

void HistoryChart::sample(const BatteryTest& t, bool showing, std::ostream& body) {
  int noted = calls_;
  calls_ = (calls_ + 1) % (period_ * HISTORY_SIZE);
  if (noted % period_ != 0) return;
  const int n = columns(t);
  if (showing) {
    if (ConsoleBuf* c = console_of(body)) {
      const Rect& w = c->window_rect();
      Rect rows{w.left, w.top + HISTORY_FIRST_ROW - 1, w.right, w.top + HISTORY_FIRST_ROW + HISTORY_SIZE - 2};
      screen().scroll(rows, -1, c->attr());
    }
    draw_frame_row(body, HISTORY_FIRST_ROW, n);
    in_order_ = !in_order_;
  }
  auto slot = static_cast<std::size_t>(write_index_);
  for (int p = 0; p < n; ++p)
    samples_[static_cast<std::size_t>(p)][slot] = t.position(p).voltage;
  times_[slot] = t.elapsed;
  write_index_ = (write_index_ + 1) % HISTORY_SIZE;
  count_ = std::min(count_ + 1, HISTORY_SIZE);
}

}  // namespace zel
