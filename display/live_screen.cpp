#include "display/live_screen.h"

#include <algorithm>
#include <locale>
#include <sstream>

#include "battery_run/battery_run.h"
#include "battery_run/channel_engine.h"
#include "display/live_cells.h"
#include "display/text_pages.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "ui/console_helpers.h"
#include "ui/manipulators.h"

namespace zel {

namespace {

constexpr int FLAGS = SCREEN_BLANK_FLAG | SCREEN_PAGE_FLAG;
// A message stops short of the last column: one more character would
// wrap, and the one-row window would scroll it away.
constexpr std::size_t MESSAGE_ROOM = SCREEN_COLS - 1;

int columns(const BatteryTest& t) { return std::clamp<int>(t.chan_count, 0, NUM_CHAN); }

bool unit_channel(int ch) { return ch >= 0 && ch < NUM_CHAN; }

bool charging(int state) { return state == STATE_QUICK || state == STATE_STANDARD || state == STATE_TRICKLE; }

std::int32_t seconds_shown(std::uint32_t s) {
  return static_cast<std::int32_t>(std::min<std::uint32_t>(s, 0x7FFFFFFF));
}

bool is_console(std::ostream& out) { return console_of(out) != nullptr; }

}  // namespace

TestDisplay::TestDisplay() {
  for (ConsoleStream* s : {&title_, &body_, &status_, &help_}) s->imbue(std::locale::classic());
}

void TestDisplay::reset_state(BatteryTest&) {
  screen_code_ = 0;
  blink_ = 1;
  chart_.reset();
  saver_.start();
}

void TestDisplay::set_up(BatteryTest& t) {
  for (std::size_t i = 0; i < ROW_COUNT; ++i) rows_[i] = ROW_TABLE[i].row;
  // Before the test runs: a message waiting to be read is served here.
  clear_screen(ClearMode::Page);
  title_.window(1, 1, SCREEN_COLS, 1);
  body_.window(1, 2, SCREEN_COLS, 23);
  status_.window(1, 24, SCREEN_COLS, 24);
  help_.window(1, 25, SCREEN_COLS, 25);
  t.msg_priority = 0;
  t.msg_timeout = 0;
}

void TestDisplay::draw_frame(BatteryTest& t) {
  speaker().silence();
  if (colour_mode()) {
    body_ << set_attr(BODY_ATTR);
    status_ << set_attr(STATUS_ATTR);
    title_ << set_attr(TITLE_ATTR);
  } else {
    status_ << set_attr(STATUS_MONO_ATTR);
  }
  body_.clrscr();
  status_.clrscr();
  t.esc_pending = 0;
  // The message is gone from the line: its priority must not keep the
  // monitors' messages off it, unseen, until its time runs out.
  t.msg_priority = 0;
  t.msg_timeout = 0;
  title_.clrscr();
  help_.clrscr();
  draw_title(title_, t);
  draw_border(body_);
  draw_separators(body_, columns(t));
  if (screen_code_ == SCREEN_MAIN) draw_labels(body_);
  help_ << show_cursor(false) << HELP_LINE;
}

void TestDisplay::put_screen(BatteryTest& t, int code) {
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

void TestDisplay::refresh_static(BatteryTest& t, int a) {
  if (a < 0 || a >= columns(t)) return;
  ActiveChannel& ac = t.Active[static_cast<std::size_t>(a)];
  const BatteryProfile* bp = ac.BP;
  body_ << in_colour(VALUE_COLOUR);
  if (at(Row::Channel, a)) body_ << channel_cell(ac.channel, ac.combined);
  if (at(Row::Cells, a)) body_ << cells_cell(ac.n_cells);
  if (at(Row::LoadCharge, a)) {
    LoadChargeCell c;
    c.state = ac.state;
    if (ac.state == STATE_DISCHARGE) {
      for (int ch : {static_cast<int>(ac.channel), static_cast<int>(ac.combined)})
        if (t.analyzer && unit_channel(ch) && t.analyzer->load_setting(ch, LoadQuery::Index) > 0)
          c.constant_current = true;
      if (c.constant_current) c.load_ma = channel_load(t, a, LoadQuery::IdealMa);
      c.rload = bp ? bp->rload : 0.0f;
    } else if (charging(ac.state)) {
      c.charge_ma = channel_charge(t, a, ChargeQuery::MeasuredMa);
    }
    body_ << load_charge_cell(c);
  }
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

void TestDisplay::ad_failure(BatteryTest& t, int a, const char* what) {
  body_ << ERROR_CELL;
  t.beep_for(1000, 4);
  t.post_message(3, what + channel_name(t.Active[static_cast<std::size_t>(a)].channel), 3, 60);
}

void TestDisplay::refresh_voltage_and_times(BatteryTest& t, int a) {
  if (a < 0 || a >= columns(t)) return;
  ActiveChannel& ac = t.Active[static_cast<std::size_t>(a)];
  body_ << in_colour(VALUE_COLOUR) << show_cursor(false);
  if (at(Row::Voltage, a)) {
    if (ac.voltage == NO_READING) {
      ad_failure(t, a, "A/D malfunction on channel ");
    } else if (ac.status_text == "*OV") {
      ad_failure(t, a, "A/D over-voltage on channel ");
    } else {
      bool high = t.analyzer && unit_channel(ac.channel) && t.analyzer->range_select(ac.channel, SwitchOp::Query) != 0;
      body_ << voltage_cell(ac.voltage, high);
    }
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

void TestDisplay::refresh_readings(BatteryTest& t, int a, int) {
  if (a < 0 || a >= columns(t)) return;
  ActiveChannel& ac = t.Active[static_cast<std::size_t>(a)];
  const BatteryState s = ac.bs ? *ac.bs : BatteryState{};
  body_ << in_colour(VALUE_COLOUR);
  if (ac.n_cells > 0 && at(Row::VoltPerCell, a)) body_ << volts_per_cell_cell(s.voltage, ac.n_cells);
  if (at(Row::Capacity, a)) body_ << capacity_cell(ac.cap_state);
  if (at(Row::Current, a)) {
    bool high = t.analyzer && unit_channel(ac.channel) &&
                t.analyzer->charge_setting(ac.channel, ChargeQuery::HighCurrentIndex) > 0;
    body_ << current_cell(s.current, high);
  }
  if (at(Row::Power, a)) body_ << power_cell(s.power);
}

void TestDisplay::write_message(const std::string& text) {
  status_ << set_xy(1, 1) << text.substr(0, MESSAGE_ROOM) << clr_eol << '\r';
}

void TestDisplay::clear_message() { status_ << set_xy(1, 1) << clr_eol; }

void TestDisplay::text_page(BatteryTest& t, int flag) {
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
  t.msg_priority = 0;
  t.msg_timeout = 0;
  screen_code_ = (screen_code_ & ~FLAGS) | flag;
}

void TestDisplay::history_chart(BatteryTest& t, int mode) {
  switch (mode) {
    case 1:
      chart_.redraw(t, body_);
      break;
    case 0:
      if (screen_code_ != SCREEN_HISTORY) break;
      if (chart_.outside_bounds(t)) put_screen(t, SCREEN_HISTORY);
      chart_.draw_present(t, body_);
      break;
    case 2:
      chart_.sample(t, screen_code_ == SCREEN_HISTORY, body_);
      break;
    default:
      break;
  }
}

void TestDisplay::screen_saver(BatteryTest& t, int mode) {
  if (mode == 1) {
    saver_.start();
    text_page(t, SCREEN_BLANK_FLAG);
    return;
  }
  if (screen_code_ & SCREEN_BLANK_FLAG) {
    saver_.step(t, con());
    return;
  }
  const int minutes = settings ? settings->screen_saver : 0;
  if (minutes > 0 && screen_code_ != 3) {
    ++t.idle_count;
    if (t.idle_count > static_cast<std::uint32_t>(minutes) * 60) screen_saver(t, 1);
  }
}

void TestDisplay::show_cycle_results(BatteryTest& t, std::ostream& out) {
  speaker().silence();
  if (is_console(out) && screen_code_ != 0) text_page(t, SCREEN_PAGE_FLAG);
  write_cycle_results(t, out);
}

void TestDisplay::show_additional_info(BatteryTest& t, std::ostream& out) {
  if (is_console(out)) text_page(t, SCREEN_PAGE_FLAG);
  write_additional_info(t, out);
}

void TestDisplay::show_extra_info(BatteryTest& t, std::ostream& out) {
  if (is_console(out)) text_page(t, SCREEN_PAGE_FLAG);
  write_extra_info(t, out);
}

void TestDisplay::show_diagnostics(BatteryTest& t, std::ostream& out, const std::string& prefix) {
  const bool console = is_console(out);
  if (console) {
    text_page(t, SCREEN_PAGE_FLAG);
    out << '\n';
  }
  write_diagnostics(t, out, prefix, console);
}

std::string TestDisplay::cycle_results_text(BatteryTest& t) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  write_cycle_results(t, text);
  return text.str();
}

std::string TestDisplay::diagnostics_text(BatteryTest& t) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  write_diagnostics(t, text, "", false);
  return text.str();
}

std::unique_ptr<TestScreen> make_test_display() { return std::make_unique<TestDisplay>(); }

}  // namespace zel
