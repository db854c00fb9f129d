#include "battery_run/main_loop.h"

#include <cctype>

#include "battery_run/channel_engine.h"
#include "battery_run/recording.h"
#include "battery_run/set_up_dialogue.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "ui/console_helpers.h"

namespace zel {

const char* const TEST_HELP_TEXT =
    "\nHELP\n\n"
    "'a' shows additional information.\n"
    "'b' blanks screen (hit any key to restore screen).\n"
    "'c' shows cycle results.\n"
    "'d' diagnostics -- only use if you think something is wrong.\n"
    "'h' history display.\n"
    "'m' main display.\n"
    "'s' turns alarm sounds on/off.\n"
    "'x' shows extra information (combined channels).\n"
    "space clears last error message.\n"
    "<hit any key to exit help>";

const char* const SLOW_CLOCK_TEXT = "The simulated clock runs slower than asked: this machine can't keep up.";

namespace {

constexpr int ESC = 27;
constexpr int F1_SCAN = 59;
constexpr std::uint32_t OVER_X_LATEST = 9;  // three periods

ActiveChannel& at(BatteryTest& t, int p) { return t.Active[static_cast<std::size_t>(p)]; }

// The loop acts on every second timer tick.
Micros pass_index(Micros now) { return tick_index(now) / 2; }
Micros pass_start(Micros pass) { return tick_start(pass * 2); }

std::uint32_t elapsed_now(const BatteryTest& t) {
  const Micros since = now_us() - t.start_us;
  if (since <= 0) return 0;
  const Micros s = since / MICROS_PER_SECOND;
  return s > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(s);
}

// A task takes the new seconds; true when it is due.
bool due(TaskTimer& task, std::uint32_t delta) {
  task.accumulator += delta;
  return task.period != 0 && task.accumulator >= task.period;
}

bool on_main_screen(const BatteryTest& t) { return t.screen && t.screen->screen_code() == SCREEN_MAIN; }

// Steps 7a - 7h of a new second.
void run_tasks(BatteryTest& t, std::uint32_t delta) {
  TaskTimers& tm = t.timers;
  int entered = 0, busy = 0;

  tm.state.accumulator += delta;
  if ((tm.state.period != 0 && tm.state.accumulator >= tm.state.period) || t.first_pass) {
    if (tm.state.period != 0 && tm.state.accumulator > tm.state.period)
      t.post_message(2, "timer overrun (state)", 2, 2);
    for (int p = 0; p < t.chan_count; ++p) entered += channel_step(t, p, tm.state.accumulator, 0);
    tm.state.accumulator = 0;
    t.first_pass = 0;
  }

  if (due(tm.display, delta)) {
    if (tm.display.period >= 2) ++busy;
    if (on_main_screen(t))
      for (int p = 0; p < t.chan_count; ++p) t.screen->refresh_voltage_and_times(t, p);
    if (t.screen) t.screen->history_chart(t, 0);
    tm.display.accumulator = 0;
  }

  if (due(tm.calc, delta)) {
    if (tm.calc.period >= 2) ++busy;
    for (int p = 0; p < t.chan_count; ++p) {
      update_calc(t, p, 0);
      if (on_main_screen(t)) t.screen->refresh_readings(t, p, 0);
    }
    tm.calc.accumulator = 0;
  }

  update_write_period(t);

  if (due(tm.write, delta)) {
    if (tm.write.period >= 2) ++busy;
    tm.write_counter = static_cast<std::uint16_t>((tm.write_counter + 1) % 10);
    write_reading(t, tm.write_counter == 0);
    if (t.screen) t.screen->history_chart(t, 2);
    tm.write.accumulator = 0;
  }

  if (due(tm.float_task, delta)) {
    ++busy;
    for (int p = 0; p < t.chan_count; ++p) float_charge(t, p);
    tm.float_task.accumulator = 0;
  }

  // The safety checks keep to the quiet seconds, but never wait more than
  // three periods.
  tm.over_x.accumulator += delta;
  if ((tm.over_x.accumulator >= tm.over_x.period && entered == 0 && busy == 0) ||
      tm.over_x.accumulator > OVER_X_LATEST) {
    check_over_x(t, tm.over_x.accumulator);
    tm.over_x.accumulator = 0;
  }

  if (t.screen) t.screen->screen_saver(t, 0);
}

}  // namespace

void wait_key_or(Micros until) {
  if (key_waiting()) return;
  KeySource& k = *platform().keys;
  if (auto due = k.next_key_time(); due && *due < until) until = *due;
  wait_until(until, k.input_fd());
}

void start_test(BatteryTest& t) {
  t.writer.date_line(sys_clock().local_time());
  if (t.screen) {
    t.screen->set_up(t);
    t.screen->put_screen(t, SCREEN_MAIN);
  }
  t.elapsed = 0;
  t.writer.test_started(t.elapsed);
  t.idle_count = 0;
  t.esc_pending = 0;
  t.fan_on = 0;
  for (TaskTimer* task : {&t.timers.state, &t.timers.display, &t.timers.calc, &t.timers.write,
                          &t.timers.float_task, &t.timers.over_x})
    task->accumulator = 0;
  t.timers.write_counter = 0;
  t.first_pass = 1;
  // elapsed counts from a whole second of the monotonic clock.
  const Micros start = (now_us() / MICROS_PER_SECOND + 1) * MICROS_PER_SECOND;
  while (now_us() < start) wait_until(start);
  t.start_us = start;
  t.prev_elapsed = 0;
  t.last_pass = pass_index(now_us());
}

bool test_key(BatteryTest& t, Key key) {
  const int c = std::tolower(key_char(key));
  const int code = t.screen_code();
  bool restore = (code & (SCREEN_BLANK_FLAG | SCREEN_PAGE_FLAG)) != 0;
  if (t.esc_pending && c != ESC) {
    t.esc_pending = 0;
    t.clear_message();
  }
  t.idle_count = 0;
  TestScreen* s = t.screen.get();
  bool ended = false;
  if (c == 0) {
    if (key_scan(key) == F1_SCAN && s) {
      s->text_page(t, SCREEN_PAGE_FLAG);
      con() << TEST_HELP_TEXT << std::flush;
      restore = false;
    }
  } else {
    switch (c) {
      case 'a':
        if (s) s->show_additional_info(t, con());
        restore = false;
        break;
      case 'b':
        if (s) s->screen_saver(t, 1);
        restore = false;
        break;
      case 'c':
        if (s) s->show_cycle_results(t, con());
        restore = false;
        break;
      case 'd':
        if (s) {
          s->show_diagnostics(t, con(), "");
          t.writer.diagnostics(s->diagnostics_text(t));
        }
        restore = false;
        break;
      case 'h':
        if (s) s->put_screen(t, SCREEN_HISTORY);
        restore = false;
        break;
      case 'm':
        if (s) s->put_screen(t, SCREEN_MAIN);
        restore = false;
        break;
      case 'x':
        if (s) s->show_extra_info(t, con());
        restore = false;
        break;
      case ' ':
        t.clear_message();
        t.esc_pending = 0;
        break;
      case 's':
        t.sound_on = static_cast<std::int16_t>(1 - t.sound_on);
        t.post_message(1, std::string("sound: ") + (t.sound_on ? "ON" : "OFF"), 1, 3);
        break;
      case ESC:
        if (t.esc_pending) {
          ended = true;
          break;
        }
        t.esc_pending = 1;
        t.beep_for(2000, 2);
        t.post_message(5, "ESC pressed.  Press a second time to confirm.", 5, 3600);
        break;
      default:
        t.beep_for(300, 2);
        break;
    }
  }
  if (restore && !ended && s) s->put_screen(t, s->screen_code());
  return ended;
}

int run_test_loop(BatteryTest& t) {
  Analyzer& a = t.unit_analyzer();
  const std::uint64_t slowdowns = sys_clock().slowdowns();
  bool said_slow = false;
  for (;;) {
    if (int sig = pending_signal()) return sig;

    const int code = t.screen_code();
    if (code & SCREEN_BLANK_FLAG) {
      int shift = shift_state();
      if (shift > 0 && (shift & 0x0F)) {
        t.idle_count = 0;
        t.screen->put_screen(t, code);
      }
    }
    if (key_waiting() && test_key(t, get_key())) return 0;

    const Micros pass = pass_index(now_us());
    if (pass == t.last_pass) {
      wait_key_or(pass_start(t.last_pass + 1));
      continue;
    }
    t.last_pass = pass;

    a.share_charger(NEITHER, 0);
    t.beep_for(0, 0);

    const std::uint32_t elapsed = elapsed_now(t);
    const std::uint32_t delta = elapsed - t.prev_elapsed;
    if (delta == 0) continue;
    t.elapsed = elapsed;
    t.prev_elapsed = elapsed;

    if (t.msg_timeout > 0 && --t.msg_timeout == 0) {
      if (!person_deadline_passed(t.msg_read_until)) {
        // Its seconds have run under a fast clock; a person is still reading.
        t.msg_timeout = 1;
      } else {
        t.clear_message();
        t.esc_pending = 0;
      }
    }
    run_tasks(t, delta);

    // The machine could not keep up with the clock's speed: the clock went
    // slower rather than skip seconds. Said once, where nothing else is.
    if (!said_slow && t.msg_priority == 0 && sys_clock().slowdowns() != slowdowns) {
      t.show_message(SLOW_CLOCK_TEXT, 1, 10);
      said_slow = true;
    }
  }
}

void end_test(BatteryTest& t, bool by_signal) {
  Analyzer& a = t.unit_analyzer();
  for (int p = 0; p < t.chan_count; ++p) channel_step(t, p, t.timers.state.accumulator, 1);
  if (t.chan_count > 0) a.set_charge(at(t, 0).channel, ChargeBy::IdealMa, 0);
  speaker().silence();
  t.writer.test_ended(t.elapsed);

  std::string messages;
  for (int p = 0; p < t.chan_count; ++p)
    if (incomplete_discharge(t, p))
      messages += "Battery test interrupted with channel " + channel_name(at(t, p).channel) +
                  " still in discharge.\n";
  for (int p = 0; p < t.chan_count; ++p)
    if (at(t, p).ad_errors != 0)
      messages += "There were " + std::to_string(at(t, p).ad_errors) + " erroneous A/D readings on channel " +
                  channel_name(at(t, p).channel) + ".\n";
  const SummaryChannels summary = summary_channels(t);
  t.writer.summary(summary.unfinished, summary.errors);

  // Ended from outside: nobody is there to dismiss a pause.
  if (by_signal || pending_signal()) clear_screen(ClearMode::DropPause);
  clear_screen(ClearMode::Start);
  // Above the cycle results, where they stay to be read.
  con() << messages;
  if (t.screen) {
    t.screen->reset_state(t);
    t.screen->show_cycle_results(t, con());
  }
  con() << std::flush;
  hit_any_key(PauseMode::Arm);

  t.writer.cycle_results(t.screen ? t.screen->cycle_results_text(t) : std::string());
  t.results.close();
}

void common_ending(BatteryTest& t) {
  con() << "\n" << std::flush;
  for (ActiveChannel& A : t.Active) {
    A.cycle_current_ptr = nullptr;
    A.cycle_list.reset();
    A.bs.reset();
    A.BP = nullptr;
    A.profile_owner.reset();
  }
  // Still open only when the set-up was abandoned: nothing is kept of it.
  t.results.abandon();
  if (t.analyzer) t.analyzer->set_fan(SwitchOp::Clear);
}

}  // namespace zel
