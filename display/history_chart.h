// The history chart: the last 20 voltages of every position with their
// times, as numbers and as a marker on a bar to the right, newest on top.
// The ring is filled whether or not the chart shows.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>

#include "link/channels.h"

namespace zel {

class BatteryTest;

constexpr int HISTORY_SIZE = 20;
constexpr int HISTORY_SAMPLE_PERIOD = 2;  // a sample on every second reading line
constexpr int HISTORY_FIRST_ROW = 2;
constexpr std::array<int, NUM_CHAN> HISTORY_COLOUR{14, 5};  // by unit channel

// The marker of value v on the columns a..b of a body row (see the glyph
// table in the .cpp); nothing for a failed reading.
void draw_marker(std::ostream& body, int row, float v, float lo, float hi, int a, int b, int colour);

class HistoryChart {
 public:
  HistoryChart() { reset(); }
  void reset();

  // The whole chart, with bounds taken anew.
  void redraw(const BatteryTest& t, std::ostream& body);
  // A present voltage the bounds no longer hold.
  bool outside_bounds(const BatteryTest& t) const;
  // The newest row: the present time and voltages.
  void draw_present(const BatteryTest& t, std::ostream& body);
  // The sampling call after a reading line; `showing` scrolls the chart's rows.
  void sample(const BatteryTest& t, bool showing, std::ostream& body);

  int count() const { return count_; }
  float lower(int position) const { return lo_[static_cast<std::size_t>(position)]; }
  float upper(int position) const { return hi_[static_cast<std::size_t>(position)]; }

 private:
  void set_bounds(const BatteryTest& t);
  void draw_row(const BatteryTest& t, std::ostream& body, int row, std::uint32_t seconds,
                const std::array<float, NUM_CHAN>& volts, bool in_order);

  std::array<std::array<float, HISTORY_SIZE>, NUM_CHAN> samples_{};
  std::array<std::uint32_t, HISTORY_SIZE> times_{};
  int write_index_ = 0;
  int count_ = 0;
  int period_ = HISTORY_SAMPLE_PERIOD;
  int calls_ = 0;
  bool in_order_ = true;
  std::array<float, NUM_CHAN> lo_{}, hi_{};
};

}  // namespace zel
