#include "display/screen_frame.h"

#include <string>

#include "battery_run/battery_run.h"
#include "display/live_cells.h"
#include "platform/console.h"
#include "ui/manipulators.h"

namespace zel {

namespace {

constexpr char VERTICAL = static_cast<char>(179);
constexpr char T_DOWN = static_cast<char>(194);  // ┬
constexpr char T_UP = static_cast<char>(193);    // ┴

}  // namespace

const std::array<RowLabel, ROW_COUNT> ROW_TABLE{{
    {2, "Channel num. "},
    {3, "Voltage     V"},
    {4, "Volt per cell"},
    {5, "Current    mA"},
    {6, "Capacity  mAh"},
    {7, "Power       W"},
    {9, "Number cells "},
    {10, "Load/Charge  "},
    {11, "Cutoff      V"},
    {12, "Float volts  "},
    {13, "Charge type  "},
    {15, "Cycle number "},
    {16, "Total time   "},
    {17, "Discharge    "},
    {18, "Recovery     "},
    {19, "Quick charge "},
    {20, "Standard chg "},
    {21, "Trickle charg"},
}};

void draw_title(std::ostream& title, const BatteryTest& t) {
  if (t.just_charge) {
    title << std::string(12, ' ') << " Zelotron -- " << "Battery Charger Mode";
    return;
  }
  title << " Zelotron -- " << "Battery Test [";
  int column = 1;
  if (ConsoleBuf* c = console_of(title)) column = c->where_x();
  std::size_t room = column < 79 ? static_cast<std::size_t>(79 - column) : 0;
  title << shorten_name(t.results_name, room) << "]";
}

void draw_border(std::ostream& body) { body << draw_box(1, BODY_RIGHT, BODY_TOP, BODY_BOTTOM); }

void draw_separators(std::ostream& body, int chan_count) {
  for (int i = 0; i <= chan_count; ++i) {
    int x = separator_column(i);
    body << draw_box(x, x, BODY_TOP, BODY_BOTTOM);
    body << set_xy(x, BODY_TOP) << T_DOWN << set_xy(x, BODY_BOTTOM) << T_UP;
  }
}

void draw_frame_row(std::ostream& body, int row, int chan_count) {
  body << set_xy(1, row) << VERTICAL << set_xy(BODY_RIGHT, row) << VERTICAL;
  for (int i = 0; i <= chan_count; ++i) body << set_xy(separator_column(i), row) << VERTICAL;
}

void draw_labels(std::ostream& body) {
  for (const RowLabel& r : ROW_TABLE) body << set_xy(LABEL_COLUMN, r.row) << r.label;
}

}  // namespace zel
