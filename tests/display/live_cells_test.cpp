#include "display/live_cells.h"

#include <gtest/gtest.h>

#include "battery_run/battery_run.h"

namespace zel {
namespace {

const std::string OHM = "\xEA";

TEST(LiveCells, VoltageAndTheRange) {
  struct Case {
    float volts;
    bool high;
    const char* shown;
  };
  const Case cases[] = {
      {12.3456f, true, "12.346V"}, {1.2f, false, " 1.200v"},  {0.0f, true, " 0.000V"},
      {-0.5f, false, "-0.500v"},   {99.999f, true, "99.999V"}, {100.0f, true, "100.00V"},
      {-10.0f, true, "-10.00V"},   {1e7f, false, "   ***v"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(voltage_cell(c.volts, c.high), c.shown);
  }
  EXPECT_EQ(ERROR_CELL, " ERROR ");
}

TEST(LiveCells, Readings) {
  struct Case {
    std::string shown, expected;
  };
  const Case cases[] = {
      {volts_per_cell_cell(12.0f, 10), "  1.200"},
      {volts_per_cell_cell(7.2f, 6), "  1.200"},
      {capacity_cell(0), "      0"},
      {capacity_cell(1234.4), "   1234"},
      {capacity_cell(1234.5), "   1235"},
      {capacity_cell(9999999.4), "9999999"},
      {capacity_cell(1e7), "    ***"},
      {capacity_cell(-0.4), "      0"},
      {capacity_cell(-12.7), "    -12"},
      {current_cell(-1234.5f, false), "  -1235"},
      {current_cell(499.5f, false), "    500"},
      {current_cell(-1e7f, false), "    ***"},
      {current_cell(1500.0f, true), " hi chg"},
      {power_cell(12.344f), "  12.34"},
      {power_cell(0), "   0.00"},
      {power_cell(99999.99f), " 100000"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.shown, c.expected);
}

TEST(LiveCells, StaticCells) {
  struct Case {
    std::string shown, expected;
  };
  const Case cases[] = {
      {channel_cell(0, NEITHER), "      1"},
      {channel_cell(1, NEITHER), "      2"},
      {channel_cell(0, 1), " 1&2   "},
      {channel_cell(1, 0), " 2&1   "},
      {cells_cell(10), "     10"},
      {cells_cell(0), "      0"},
      {cutoff_cell(1.0f), "   1.00"},
      {float_volts_cell(2.3f), "   2.30"},
      {charge_type_cell(0), "CC time"},
      {charge_type_cell(1), "Const V"},
      {charge_type_cell(2), " Peak  "},
      {charge_type_cell(3), " None  "},
      {charge_type_cell(-1), "       "},
      {charge_type_cell(7), "       "},
      {cycle_cell(1, 5), " 1/5   "},
      {cycle_cell(0, 0), " none  "},
      {cycle_cell(99, 999), " 99/999"},
      {cycle_cell(12, 100), " 12/100"},
      {cycle_cell(100, 100), "100/100"},
      {cycle_cell(1000, 1000), "   1000"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.shown, c.expected);
}

TEST(LiveCells, LoadOrCharge) {
  struct Case {
    LoadChargeCell in;
    std::string shown;
  };
  auto cell = [](int state, bool cc, float load, float rload, float charge) {
    LoadChargeCell c;
    c.state = state;
    c.constant_current = cc;
    c.load_ma = load;
    c.rload = rload;
    c.charge_ma = charge;
    return c;
  };
  const Case cases[] = {
      {cell(STATE_DISCHARGE, true, 500, 0, 0), "  500mA"},
      {cell(STATE_DISCHARGE, true, 12345.6f, 2.5f, 0), "12346mA"},  // the load wins over a resistor
      {cell(STATE_DISCHARGE, true, 123456, 0, 0), "  ***mA"},
      {cell(STATE_DISCHARGE, false, 0, 5.0f, 0), "     5" + OHM},
      {cell(STATE_DISCHARGE, false, 0, 0, 0), "   none"},
      {cell(STATE_QUICK, false, 0, 0, 299.5f), "  300mA"},
      {cell(STATE_STANDARD, false, 0, 0, 99.4f), "   99mA"},
      {cell(STATE_TRICKLE, false, 0, 0, 0), "    0mA"},
      {cell(STATE_RECOVERY, true, 500, 0, 100), "   none"},
      {cell(STATE_DONE, true, 500, 0, 100), "   none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(load_charge_cell(c.in), c.shown);
  }
}

TEST(LiveCells, TitleNameShortening) {
  struct Case {
    std::string name;
    std::size_t room;
    std::string shown;
  };
  const std::string long_dir = "/" + std::string(290, 'a');
  const Case cases[] = {
      {"pack.ZEL", 51, "pack.ZEL"},
      {std::string(51, 'x'), 51, std::string(51, 'x')},
      {"/home/tech/tests/pack.ZEL", 15, "/.../pack.ZEL"},
      {"abcdefghijklmnopqrstuvwxyz", 10, "/...uvwxyz"},
      // The separator must stand at the tail's fifth character or later.
      {"/abc/defghijklmnop", 14, "/...ghijklmnop"},
      {long_dir + "/x.ZEL", 51, "/.../x.ZEL"},
      {long_dir + "/b/c/d/e.ZEL", 51, "/.../b/c/d/e.ZEL"},
      {"a\nb", 51, "a?b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shorten_name(c.name, c.room), c.shown);
    EXPECT_LE(shorten_name(c.name, c.room).size(), c.room);
  }
}

}  // namespace
}  // namespace zel
