// The frame of the live screen: where every row and column is, the title,
// the box with its column separators, the row labels and the help line.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>

namespace zel {

class BatteryTest;

// The labelled rows of the body window.
enum class Row {
  Channel,
  Voltage,
  VoltPerCell,
  Current,
  Capacity,
  Power,
  Cells,
  LoadCharge,
  Cutoff,
  FloatVolts,
  ChargeType,
  Cycle,
  Total,
  Discharge,
  Recovery,
  Quick,
  Standard,
  Trickle,
  Count
};
constexpr std::size_t ROW_COUNT = static_cast<std::size_t>(Row::Count);

struct RowLabel {
  int row;            // body-window row
  const char* label;  // 13 characters
};
extern const std::array<RowLabel, ROW_COUNT> ROW_TABLE;

constexpr int BODY_TOP = 1;      // the box's top line
constexpr int BODY_BOTTOM = 22;  // and its bottom line
constexpr int BODY_RIGHT = 79;   // its right side
constexpr int LABEL_COLUMN = 2;
constexpr int VALUE_COLOUR = 11;
constexpr int RUNNING_COLOUR = 10;

constexpr int channel_column(int position) { return 8 * position + 16; }
constexpr int separator_column(int i) { return 8 * i + 15; }

inline const char* const HELP_LINE = "'Esc' quits, F1 for help";

// " Zelotron -- Battery Test [name]", the name cut to the room left.
void draw_title(std::ostream& title, const BatteryTest& t);
// The box of the body window.
void draw_border(std::ostream& body);
// The separators of chan_count columns, with their T-pieces.
void draw_separators(std::ostream& body, int chan_count);
// The pieces of the frame on one body row between the top and the bottom:
// both sides and every separator.
void draw_frame_row(std::ostream& body, int row, int chan_count);
void draw_labels(std::ostream& body);

}  // namespace zel
