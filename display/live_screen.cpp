#include "display/live_screen.h"

#include <algorithm>
#include <locale>
#include <sstream>

#include "battery_run/battery_run.h"
#include "display/live_cells.h"
#include "display/text_pages.h"
#include "ui/console_helpers.h"
#include "ui/manipulators.h"

namespace zel {

namespace {

constexpr int FLAGS = SCREEN_BLANK_FLAG | SCREEN_PAGE_FLAG;
// A message stops short of the last column: one more character would
// wrap, and the one-row window would scroll it away.
constexpr std::size_t MESSAGE_ROOM = SCREEN_COLS - 1;

int columns(const BatteryTest& t) { return std::clamp<int>(t.chan_count, 0, NUM_CHAN); }

bool charging(int state) { return state == STATE_QUICK || state == STATE_STANDARD || state == STATE_TRICKLE; }

std::int32_t seconds_shown(std::uint32_t s) {
  return static_cast<std::int32_t>(std::min<std::uint32_t>(s, 0x7FFFFFFF));
}

}  // namespace

TestDisplay::TestDisplay() {
  for (ConsoleStream* s : {&title_, &body_, &status_, &help_}) s->imbue(std::locale::classic());
}

void TestDisplay::reset() {
  screen_code_ = 0;
  blink_ = 1;
  chart_.reset();
  saver_.start();
}

void TestDisplay::set_up() {
  for (std::size_t i = 0; i < ROW_COUNT; ++i) rows_[i] = ROW_TABLE[i].row;
  // Before the test runs: a message waiting to be read is served here.
  clear_screen(ClearMode::Page);
  title_.window(1, 1, SCREEN_COLS, 1);
  body_.window(1, 2, SCREEN_COLS, 23);
  status_.window(1, 24, SCREEN_COLS, 24);
  help_.window(1, 25, SCREEN_COLS, 25);
}

ScreenKind TestDisplay::selected() const {
  switch (screen_code_ & ~FLAGS) {
    case SCREEN_MAIN:
      return ScreenKind::Main;
    case SCREEN_HISTORY:
      return ScreenKind::History;
    default:
      return ScreenKind::None;
  }
}

void TestDisplay::show(const BatteryTest& t, ScreenKind s) {
  put_screen(t, s == ScreenKind::Main ? SCREEN_MAIN : s == ScreenKind::History ? SCREEN_HISTORY : 0);
}

void TestDisplay::draw_frame(const BatteryTest& t) {
  if (colour_mode()) {
    body_ << set_attr(BODY_ATTR);
    status_ << set_attr(STATUS_ATTR);
    title_ << set_attr(TITLE_ATTR);
  } else {
    status_ << set_attr(STATUS_MONO_ATTR);
  }
  // The message line goes with the frame; the test forgets its message.
  body_.clrscr();
  status_.clrscr();
  title_.clrscr();
  help_.clrscr();
  draw_title(title_, t);
  draw_border(body_);
  draw_separators(body_, columns(t));
  if (screen_code_ == SCREEN_MAIN) draw_labels(body_);
  help_ << show_cursor(false) << HELP_LINE;
}

void TestDisplay::put_screen(const BatteryTest& t, int code) {
  screen_code_ = code & ~FLAGS;
  draw_frame(t);
  if (screen_code_ == SCREEN_MAIN) {
    for (int p = 0; p < columns(t); ++p) refresh_static(t, p);
  } else if (screen_code_ == SCREEN_HISTORY) {
    chart_.redraw(t, body_);
  }
}

bool TestDisplay::at(Row r, int position) {
  int y = row(r);
  if (y == 0) return false;
  body_ << set_xy(channel_column(position), y);
  return true;
}

std::string TestDisplay::load_charge_text(const BatteryTest& t, int a) {
  const ActiveChannel& ac = t.position(a);
  LoadChargeCell c;
  c.state = ac.state;
  if (ac.state == STATE_DISCHARGE) {
    c.constant_current = t.constant_current_load(a);
    if (c.constant_current) c.load_ma = t.load_ma(a);
    c.rload = ac.BP ? ac.BP->rload : 0.0f;
  } else if (charging(ac.state)) {
    c.charge_ma = t.charge_ma(a);
  }
  return load_charge_cell(c);
}

void TestDisplay::refresh_static(const BatteryTest& t, int a) {
  if (a < 0 || a >= columns(t)) return;
  const ActiveChannel& ac = t.position(a);
  const BatteryProfile* bp = ac.BP;
  body_ << in_colour(VALUE_COLOUR);
  if (at(Row::Channel, a)) body_ << channel_cell(ac.channel, ac.combined);
  if (at(Row::Cells, a)) body_ << cells_cell(ac.n_cells);
  if (at(Row::LoadCharge, a)) body_ << load_charge_text(t, a);
  if (at(Row::Cutoff, a)) body_ << cutoff_cell(ac.cutoff);
  if (bp && bp->charge_type == CHARGE_VOLTAGE && at(Row::FloatVolts, a)) {
    if (ac.state == STATE_STANDARD || ac.state == STATE_TRICKLE)
      body_ << float_volts_cell(ac.state == STATE_STANDARD ? bp->float_charge : bp->float_trick);
    else
      body_ << std::string(CELL_WIDTH, ' ');  // the last charge's float voltage is over
  }
  if (at(Row::ChargeType, a)) body_ << charge_type_cell(bp ? bp->charge_type : -1);
  if (at(Row::Cycle, a)) {
    unsigned number = ac.cycle_current_ptr ? static_cast<unsigned>(std::max<int>(ac.cycle_current_ptr->number, 0)) : 0;
    body_ << cycle_cell(number, ac.cycles);
  }
}

void TestDisplay::refresh_voltage_and_times(const BatteryTest& t, int a) {
  if (a < 0 || a >= columns(t)) return;
  const ActiveChannel& ac = t.position(a);
  body_ << in_colour(VALUE_COLOUR) << show_cursor(false);
  if (at(Row::Voltage, a)) {
    // A failed or over-range reading; the test sounds its alarm.
    if (ac.voltage == NO_READING || ac.status_text == "*OV")
      body_ << ERROR_CELL;
    else
      body_ << voltage_cell(ac.voltage, t.high_range(a));
  }
  if (a == 0) blink_ = -blink_;
  struct Time {
    Row row;
    std::uint32_t seconds;
    int state;
  };
  const Time times[] = {
      {Row::Total, t.elapsed, STATE_DONE},        {Row::Discharge, ac.t_discharge, STATE_DISCHARGE},
      {Row::Recovery, ac.t_recovery, STATE_RECOVERY}, {Row::Quick, ac.t_quick, STATE_QUICK},
      {Row::Standard, ac.t_standard, STATE_STANDARD}, {Row::Trickle, ac.t_trickle, STATE_TRICKLE},
  };
  for (const Time& tm : times) {
    if (!at(tm.row, a)) continue;
    std::int32_t s = seconds_shown(tm.seconds);
    if (ac.state == tm.state)
      // The running phase ticks: a negative time shows ':' between its fields.
      body_ << in_colour(RUNNING_COLOUR) << duration(s * blink_) << in_colour(VALUE_COLOUR);
    else
      body_ << duration(s);
  }
}

void TestDisplay::refresh_readings(const BatteryTest& t, int a) {
  if (a < 0 || a >= columns(t)) return;
  const ActiveChannel& ac = t.position(a);
  const BatteryState s = ac.bs ? *ac.bs : BatteryState{};
  body_ << in_colour(VALUE_COLOUR);
  if (ac.n_cells > 0 && at(Row::VoltPerCell, a)) body_ << volts_per_cell_cell(s.voltage, ac.n_cells);
  if (at(Row::Capacity, a)) body_ << capacity_cell(ac.cap_state);
  if (at(Row::Current, a)) body_ << current_cell(s.current, t.high_current_charge(a));
  if (at(Row::Power, a)) body_ << power_cell(s.power);
}

void TestDisplay::write_message(const std::string& text) {
  status_ << set_xy(1, 1) << text.substr(0, MESSAGE_ROOM) << clr_eol << '\r';
}

void TestDisplay::clear_message() { status_ << set_xy(1, 1) << clr_eol; }

void TestDisplay::text_page(int flag) {
  if ((screen_code_ & ~FLAGS) == 0) {
    // No test screen yet (the set-up shows a page): a message waiting to
    // be read is served first, as on any page.
    clear_screen(ClearMode::Page);
  } else {
    // While the test runs a page never waits for a key: the chargers, the
    // cutoff and the monitors go on behind it. A pause armed while the live
    // screen showed has nothing left on the screen to protect.
    clear_screen(ClearMode::Wipe);
  }
  screen_code_ = (screen_code_ & ~FLAGS) | flag;
}

bool TestDisplay::update_history(const BatteryTest& t) {
  if (screen_code_ != SCREEN_HISTORY) return false;
  // New bounds need the whole chart anew.
  const bool redraw = chart_.outside_bounds(t);
  if (redraw) put_screen(t, SCREEN_HISTORY);
  chart_.draw_present(t, body_);
  return redraw;
}

void TestDisplay::sample_history(const BatteryTest& t) { chart_.sample(t, screen_code_ == SCREEN_HISTORY, body_); }

void TestDisplay::step_saver(const BatteryTest& t) { saver_.step(t, con()); }

void TestDisplay::show_cycle_results(const BatteryTest& t) { write_cycle_results(t, con()); }

void TestDisplay::show_additional_info(const BatteryTest& t) { write_additional_info(t, con()); }

void TestDisplay::show_extra_info(const BatteryTest& t) { write_extra_info(t, con()); }

void TestDisplay::show_diagnostics(const BatteryTest& t, const UnitDiagnosis& d) {
  con() << '\n';
  write_diagnostics(t, d, con(), true);
}

std::string TestDisplay::cycle_results_text(const BatteryTest& t) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  write_cycle_results(t, text);
  return text.str();
}

std::string TestDisplay::diagnostics_text(const BatteryTest& t, const UnitDiagnosis& d) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  write_diagnostics(t, d, text, false);
  return text.str();
}

std::unique_ptr<RunScreen> make_live_screen() { return std::make_unique<TestDisplay>(); }

}  // namespace zel
