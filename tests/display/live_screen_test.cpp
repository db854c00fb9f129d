// The live screen through the in-memory screen: the frame, the labels and
// every cell of a battery test on the simulated unit.
#include <gtest/gtest.h>

#include "battery_run/channel_engine.h"
#include "display/live_cells.h"
#include "display_fixture.h"
#include "platform/cp437.h"
#include "ui/console_helpers.h"
#include "ui/manipulators.h"

namespace zel::test {
namespace {

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A body row of the frame in UTF-8: `ends` at columns 1 and 79, `cross` at
// every separator, `fill` between.
std::string frame_line(int chan_count, const std::string& left, const std::string& fill, const std::string& cross,
                       const std::string& right) {
  std::string s = left;
  for (int col = 2; col <= 78; ++col) {
    bool separator = false;
    for (int i = 0; i <= chan_count; ++i) separator |= col == separator_column(i);
    s += separator ? cross : fill;
  }
  return s + right;
}

class LiveScreenTest : public DisplayTest {};

TEST_F(LiveScreenTest, FrameAndLabelsForOneAndTwoChannels) {
  for (int n : {1, 2}) {
    SCOPED_TRACE(n);
    BatteryTest& t = make_test(n);
    t.esc_pending = 1;
    t.show_screen(ScreenKind::Main);
    EXPECT_EQ(display->screen_code(), SCREEN_MAIN);
    EXPECT_EQ(t.esc_pending, 0);
    EXPECT_EQ(row(1), " Zelotron -- Battery Test [/data/tests/pack.ZEL]");
    EXPECT_EQ(body_row(1), frame_line(n, "┌", "─", "┬", "┐"));
    EXPECT_EQ(body_row(22), frame_line(n, "└", "─", "┴", "┘"));
    // The spacer rows carry only the frame.
    EXPECT_EQ(body_row(8), frame_line(n, "│", " ", "│", "│"));
    EXPECT_EQ(body_row(14), frame_line(n, "│", " ", "│", "│"));
    for (const RowLabel& r : ROW_TABLE) {
      EXPECT_EQ(std::string(r.label).size(), 13u);
      EXPECT_EQ(bytes(2, r.row + 1, 13), r.label);
      EXPECT_EQ(display->row(static_cast<Row>(&r - ROW_TABLE.data())), r.row);
    }
    EXPECT_EQ(body_row(2).substr(0, std::string("│Channel num. │      1│").size()), "│Channel num. │      1│");
    if (n == 2) {
      EXPECT_EQ(bytes(24, 3, 7), "      2");
    }
    EXPECT_EQ(row(24), "");
    EXPECT_EQ(row(25), "'Esc' quits, F1 for help");
    EXPECT_FALSE(platform().screen.cursor_visible());
    // Nothing beyond the box.
    for (int r = 2; r <= 23; ++r) EXPECT_EQ(platform().screen.at(80, r).ch, ' ');
    test.reset();
  }
  // The separators of two channels stand at columns 15, 23 and 31.
  make_test(2);
  display->put_screen(*test, SCREEN_MAIN);
  for (int col : {15, 23, 31}) {
    EXPECT_EQ(platform().screen.at(col, 2).ch, 194);
    EXPECT_EQ(platform().screen.at(col, 12).ch, 179);
    EXPECT_EQ(platform().screen.at(col, 23).ch, 193);
  }
}

TEST_F(LiveScreenTest, WindowAttributesInColourAndMonochrome) {
  BatteryTest& t = make_test(1);
  display->put_screen(t, SCREEN_MAIN);
  EXPECT_EQ(attr(2, 1), 0x0A);
  EXPECT_EQ(attr(40, 10), 0x17);
  EXPECT_EQ(attr(40, 24), 0x8C);
  EXPECT_EQ(attr(40, 25), 0x07);
  EXPECT_EQ(cell_attr(0, Row::Channel), 0x1B);  // light cyan values

  set_colour_mode(false);
  test.reset();
  BatteryTest& mono = make_test(1);
  display->put_screen(mono, SCREEN_MAIN);
  EXPECT_EQ(attr(2, 1), 0x07);
  EXPECT_EQ(attr(40, 10), 0x07);
  EXPECT_EQ(attr(40, 24), 0x8F);
  EXPECT_EQ(cell_attr(0, Row::Channel), 0x07);
  display->write_message("Turning fan on.");
  EXPECT_EQ(row(24), "Turning fan on.");
  EXPECT_EQ(attr(1, 24), 0x8F);
}

TEST_F(LiveScreenTest, TitleModes) {
  BatteryTest& t = make_test(1);
  t.just_charge = 1;
  display->put_screen(t, SCREEN_MAIN);
  EXPECT_EQ(row(1), "             Zelotron -- Battery Charger Mode");

  t.just_charge = 0;
  t.results_name = "/" + std::string(290, 'd') + "/results/pack.ZEL";
  display->put_screen(t, SCREEN_MAIN);
  EXPECT_EQ(row(1), " Zelotron -- Battery Test [/.../results/pack.ZEL]");

  // A name that fills the room exactly is shown whole, its bracket at 79.
  t.results_name = "/" + std::string(46, 'n') + ".ZEL";
  display->put_screen(t, SCREEN_MAIN);
  EXPECT_EQ(row(1), " Zelotron -- Battery Test [" + t.results_name + "]");
  EXPECT_EQ(platform().screen.at(79, 1).ch, ']');
  t.results_name += "x";
  display->put_screen(t, SCREEN_MAIN);
  EXPECT_EQ(row(1).size(), 79u);
  EXPECT_EQ(row(1).substr(27, 4), "/...");
}

TEST_F(LiveScreenTest, PutScreenStripsTheFlagsAndDrawsByCode) {
  BatteryTest& t = make_test(1);
  display->text_page(SCREEN_PAGE_FLAG);
  EXPECT_EQ(display->screen_code(), SCREEN_PAGE_FLAG);
  display->put_screen(t, SCREEN_MAIN | SCREEN_PAGE_FLAG);
  EXPECT_EQ(display->screen_code(), SCREEN_MAIN);
  EXPECT_EQ(bytes(2, 3, 13), "Channel num. ");

  display->put_screen(t, SCREEN_HISTORY | SCREEN_BLANK_FLAG);
  EXPECT_EQ(display->screen_code(), SCREEN_HISTORY);
  EXPECT_EQ(bytes(2, 3, 13), "             ");  // no labels
  EXPECT_EQ(bytes(2, 2, 6), "  Time");

  // Any other code: the frame alone.
  display->put_screen(t, 5);
  EXPECT_EQ(display->screen_code(), 5);
  EXPECT_EQ(body_row(2), frame_line(1, "│", " ", "│", "│"));
  EXPECT_EQ(row(25), "'Esc' quits, F1 for help");
}

TEST_F(LiveScreenTest, StaticCellsOfOneChannel) {
  BatteryTest& t = make_test(1, 1);
  ActiveChannel& a = pos(0);
  a.n_cells = 10;
  a.cutoff = 1.0f;
  a.BP->charge_type = CHARGE_VOLTAGE;
  a.BP->float_charge = 2.3f;
  a.BP->float_trick = 2.25f;
  add_cycles(a, 5);
  a.cycle_current_ptr = a.cycle_list->next.get();
  a.state = STATE_RECOVERY;
  display->put_screen(t, SCREEN_MAIN);
  EXPECT_EQ(cell(0, Row::Channel), "      2");
  EXPECT_EQ(cell(0, Row::Cells), "     10");
  EXPECT_EQ(cell(0, Row::Cutoff), "   1.00");
  EXPECT_EQ(cell(0, Row::ChargeType), "Const V");
  EXPECT_EQ(cell(0, Row::Cycle), " 2/5   ");
  EXPECT_EQ(cell(0, Row::LoadCharge), "   none");
  EXPECT_EQ(cell(0, Row::FloatVolts), "       ");  // only while charging at a float voltage

  a.state = STATE_STANDARD;
  t.refresh_static(0);
  EXPECT_EQ(cell(0, Row::FloatVolts), "   2.30");
  a.state = STATE_TRICKLE;
  t.refresh_static(0);
  EXPECT_EQ(cell(0, Row::FloatVolts), "   2.25");

  // The next cycle's discharge does not keep the float voltage.
  a.state = STATE_DISCHARGE;
  t.refresh_static(0);
  EXPECT_EQ(cell(0, Row::FloatVolts), "       ");

  a.cycles = 0;
  a.BP->charge_type = CHARGE_PEAK;
  t.refresh_static(0);
  EXPECT_EQ(cell(0, Row::Cycle), " none  ");
  EXPECT_EQ(cell(0, Row::ChargeType), " Peak  ");
  EXPECT_EQ(cell_attr(0, Row::Cycle), 0x1B);
}

TEST_F(LiveScreenTest, LoadAndChargeAsTheUnitIsSet) {
  BatteryTest& t = make_test(1);
  ActiveChannel& a = pos(0);
  a.state = STATE_DISCHARGE;
  display->put_screen(t, SCREEN_MAIN);
  EXPECT_EQ(cell(0, Row::LoadCharge), "   none");

  a.BP->rload = 4.7f;
  t.refresh_static(0);
  EXPECT_EQ(cell(0, Row::LoadCharge), "     5\xEA");

  // A constant-current load: what the load control reads back.
  t.analyzer->set_load(0, LoadBy::Index, 3);
  t.refresh_static(0);
  LoadChargeCell expected;
  expected.state = STATE_DISCHARGE;
  expected.constant_current = true;
  expected.load_ma = channel_load(t, 0, LoadQuery::IdealMa);
  EXPECT_EQ(cell(0, Row::LoadCharge), load_charge_cell(expected));
  EXPECT_EQ(cell(0, Row::LoadCharge).substr(5), "mA");
  t.analyzer->set_load(0, LoadBy::Index, 0);

  for (int state : {STATE_QUICK, STATE_STANDARD, STATE_TRICKLE}) {
    a.state = static_cast<CycleState>(state);
    t.refresh_static(0);
    LoadChargeCell charge;
    charge.state = state;
    charge.charge_ma = channel_charge(t, 0, ChargeQuery::MeasuredMa);
    EXPECT_EQ(cell(0, Row::LoadCharge), load_charge_cell(charge));
  }
  a.state = STATE_DONE;
  t.refresh_static(0);
  EXPECT_EQ(cell(0, Row::LoadCharge), "   none");
}

TEST_F(LiveScreenTest, CombinedPairInTheFirstColumn) {
  BatteryTest& t = make_test(1, 0, true);
  display->put_screen(t, SCREEN_MAIN);
  EXPECT_EQ(cell(0, Row::Channel), " 1&2   ");
  EXPECT_EQ(body_row(2), "│Channel num. │ 1&2   │" + repeat(" ", 55) + "│");
}

TEST_F(LiveScreenTest, VoltageByRangeAndTheTimes) {
  BatteryTest& t = make_test(2);
  pos(0).voltage = 12.3456f;
  pos(1).voltage = 1.2f;
  t.analyzer->range_select(0, SwitchOp::Set);
  t.analyzer->range_select(1, SwitchOp::Clear);
  pos(0).state = STATE_DISCHARGE;
  pos(0).t_discharge = 65;
  pos(0).t_recovery = 3600;
  pos(1).state = STATE_DONE;
  t.elapsed = 259200;
  display->put_screen(t, SCREEN_MAIN);
  display->refresh_voltage_and_times(t, 0);
  display->refresh_voltage_and_times(t, 1);
  EXPECT_EQ(cell(0, Row::Voltage), "12.346V");
  EXPECT_EQ(cell(1, Row::Voltage), " 1.200v");
  // The running phase ticks; the blink sign flips once per pass, on the
  // first position.
  EXPECT_EQ(display->blink_sign(), -1);
  EXPECT_EQ(cell(0, Row::Discharge), "01m:05s");
  EXPECT_EQ(cell_attr(0, Row::Discharge), 0x1A);
  EXPECT_EQ(cell(0, Row::Recovery), "01h 00m");
  EXPECT_EQ(cell_attr(0, Row::Recovery), 0x1B);
  EXPECT_EQ(cell(0, Row::Total), "03d 00h");
  EXPECT_EQ(cell(1, Row::Total), "03d:00h");  // a finished position marks the total time
  EXPECT_EQ(cell_attr(1, Row::Total), 0x1A);
  EXPECT_EQ(cell(0, Row::Quick), "00m 00s");
  display->refresh_voltage_and_times(t, 0);
  display->refresh_voltage_and_times(t, 1);
  EXPECT_EQ(display->blink_sign(), 1);
  EXPECT_EQ(cell(0, Row::Discharge), "01m 05s");
  EXPECT_EQ(cell(1, Row::Total), "03d 00h");

  // A test of 400 days stays in its column.
  t.elapsed = 400u * 86400u;
  display->refresh_voltage_and_times(t, 1);
  EXPECT_EQ(cell(1, Row::Total), "    400");
  EXPECT_EQ(platform().screen.at(31, 17).ch, 179);
}

TEST_F(LiveScreenTest, ReadMalfunctionAndOverVoltage) {
  BatteryTest& t = make_test(2);
  display->put_screen(t, SCREEN_MAIN);
  pos(0).voltage = NO_READING;
  t.refresh_voltage_and_times(0);
  EXPECT_EQ(cell(0, Row::Voltage), " ERROR ");
  EXPECT_EQ(row(24), "A/D malfunction on channel 1");
  EXPECT_EQ(t.msg_priority, 3);
  EXPECT_EQ(t.msg_timeout, 60);
  ASSERT_FALSE(recorded_speaker().tones().empty());
  EXPECT_EQ(recorded_speaker().tones().back().hz, 1000u);
  EXPECT_EQ(t.beep_ticks_left(), 4);

  // Priority 3 may be replaced by the same priority.
  pos(1).voltage = 5.0f;
  pos(1).status_text = "*OV";
  t.refresh_voltage_and_times(1);
  EXPECT_EQ(cell(1, Row::Voltage), " ERROR ");
  EXPECT_EQ(row(24), "A/D over-voltage on channel 2");

  // A priority-4 message stays; the cell still shows the error, the alarm
  // still sounds.
  t.show_message("Too much power on channel 1, reducing load current!", 4, 60);
  recorded_speaker().clear();
  t.refresh_voltage_and_times(0);
  EXPECT_EQ(cell(0, Row::Voltage), " ERROR ");
  EXPECT_EQ(row(24), "Too much power on channel 1, reducing load current!");
  EXPECT_EQ(t.msg_priority, 4);
  EXPECT_EQ(recorded_speaker().tones().size(), 1u);

  // Without sounds no alarm.
  t.sound_on = 0;
  recorded_speaker().clear();
  t.refresh_voltage_and_times(0);
  EXPECT_TRUE(recorded_speaker().tones().empty());
}

TEST_F(LiveScreenTest, MessagePriorities) {
  BatteryTest& t = make_test(1);
  display->put_screen(t, SCREEN_MAIN);
  struct Step {
    int max_shown;
    const char* text;
    int priority, timeout;
    bool posted;
    const char* line;
  };
  const Step steps[] = {
      {1, "sound: OFF", 1, 3, true, "sound: OFF"},
      {2, "Channel 1's Voltage is too low.", 2, 20, true, "Channel 1's Voltage is too low."},
      {1, "Turning fan on.", 1, 60, false, "Channel 1's Voltage is too low."},
      {5, "ESC pressed.  Press a second time to confirm.", 5, 3600, true,
       "ESC pressed.  Press a second time to confirm."},
      {4, "ZEL channel 1 temperature too high, reducing load current!", 4, 60, false,
       "ESC pressed.  Press a second time to confirm."},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.text);
    EXPECT_EQ(t.post_message(s.max_shown, s.text, s.priority, s.timeout), s.posted);
    EXPECT_EQ(row(24), s.line);
  }
  EXPECT_EQ(t.msg_priority, 5);
  EXPECT_EQ(attr(1, 24), 0x8C);
  t.clear_message();
  EXPECT_EQ(row(24), "");
  EXPECT_EQ(t.msg_priority, 0);

  // A redrawn screen has an empty message line, open to any message.
  t.post_message(5, "ESC pressed.  Press a second time to confirm.", 5, 3600);
  t.show_screen(ScreenKind::History);
  EXPECT_EQ(row(24), "");
  EXPECT_EQ(t.msg_priority, 0);
  EXPECT_EQ(t.msg_timeout, 0);
  EXPECT_TRUE(t.post_message(4, "Too much power on channel 1, reducing load current!", 4, 60));
  EXPECT_EQ(row(24), "Too much power on channel 1, reducing load current!");

  // A message longer than the line never scrolls it away.
  display->write_message(std::string(100, 'm'));
  EXPECT_EQ(row(24), std::string(79, 'm'));
  EXPECT_EQ(row(25), "'Esc' quits, F1 for help");
}

TEST_F(LiveScreenTest, Readings) {
  BatteryTest& t = make_test(2);
  display->put_screen(t, SCREEN_MAIN);
  pos(0).n_cells = 10;
  *pos(0).bs = BatteryState{12.0f, 0, -1000, -1, 0, -1001.4f, 12.0168f};
  pos(0).cap_state = 1234.5;
  pos(1).n_cells = 0;  // no cells: the cell is left as it is
  *pos(1).bs = BatteryState{6.0f, 500, 0, 0, 0, 499.5f, 3.0f};
  pos(1).cap_state = 0.4;
  display->refresh_readings(t, 0);
  display->refresh_readings(t, 1);
  EXPECT_EQ(cell(0, Row::VoltPerCell), "  1.200");
  EXPECT_EQ(cell(0, Row::Current), "  -1001");
  EXPECT_EQ(cell(0, Row::Capacity), "   1235");
  EXPECT_EQ(cell(0, Row::Power), "  12.02");
  EXPECT_EQ(cell(1, Row::VoltPerCell), "       ");
  EXPECT_EQ(cell(1, Row::Current), "    500");
  EXPECT_EQ(cell(1, Row::Capacity), "      0");
  EXPECT_EQ(cell(1, Row::Power), "   3.00");

  // A high-current charge shows as such.
  t.analyzer->set_charge(1, ChargeBy::Code, HIGH_CHG_CURRENT + 2);
  display->refresh_readings(t, 1);
  EXPECT_EQ(cell(1, Row::Current), " hi chg");
  t.analyzer->set_charge(1, ChargeBy::Code, 0);
}

TEST_F(LiveScreenTest, BadValuesStayInTheirColumns) {
  BatteryTest& t = make_test(2);
  for (int p : {0, 1}) {
    ActiveChannel& a = pos(p);
    a.voltage = 1234567.0f;
    a.n_cells = 1;
    a.cutoff = -12345.0f;
    a.cap_state = 1e12;
    *a.bs = BatteryState{1e9f, 0, 0, 0, 0, -1e9f, 1e9f};
    add_cycles(a, 1000);
    a.t_discharge = 0xFFFFFFFF;
    a.state = STATE_DISCHARGE;
  }
  t.elapsed = 0xFFFFFFFF;
  display->put_screen(t, SCREEN_MAIN);
  for (int p : {0, 1}) {
    display->refresh_voltage_and_times(t, p);
    display->refresh_readings(t, p);
  }
  for (int r = 2; r <= 23; ++r)
    for (int col : {15, 23, 31}) EXPECT_EQ(platform().screen.at(col, r).ch, r == 2 ? 194 : r == 23 ? 193 : 179) << r;
  EXPECT_EQ(cell(0, Row::Voltage), "   ***v");
  EXPECT_EQ(cell(0, Row::Capacity), "    ***");
  EXPECT_EQ(cell(1, Row::Cycle), " 1/1000");
}

}  // namespace
}  // namespace zel::test
