#include "battery_run/main_loop.h"

#include <cctype>

#include "battery_run/channel_engine.h"
#include "battery_run/recording.h"
#include "battery_run/task_periods.h"
#include "battery_run/unit_diagnosis.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/platform.h"
#include "ui/console_helpers.h"

namespace zel {

const char* const HELP_TEXT =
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
constexpr int SHIFT_KEYS = 0x0F;           // Shift, Ctrl, Alt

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

// The tasks of a new second, in their order; each says whether it ran (the
// state task: how many positions entered a state). The state task runs in
// the first second whatever its period; one that fell behind steps every
// channel with the whole time it missed.
int state_task(BatteryTest& t, std::uint32_t delta) {
  TaskTimer& task = t.timers.state;
  task.accumulator += delta;
  if (!((task.period != 0 && task.accumulator >= task.period) || t.first_pass)) return 0;
  if (task.period != 0 && task.accumulator > task.period) t.post_message(2, "timer overrun (state)", 2, 2);
  int entered = 0;
  for (int p = 0; p < t.chan_count; ++p) entered += channel_step(t, p, task.accumulator);
  task.accumulator = 0;
  t.first_pass = false;
  return entered;
}

bool display_task(BatteryTest& t, std::uint32_t delta) {
  TaskTimer& task = t.timers.display;
  if (!due(task, delta)) return false;
  for (int p = 0; p < t.chan_count; ++p) t.refresh_voltage_and_times(p);
  t.update_history();
  task.accumulator = 0;
  return true;
}

bool calc_task(BatteryTest& t, std::uint32_t delta) {
  TaskTimer& task = t.timers.calc;
  if (!due(task, delta)) return false;
  for (int p = 0; p < t.chan_count; ++p) {
    update_calc(t, p);
    t.refresh_readings(p);
  }
  task.accumulator = 0;
  return true;
}

// Every tenth reading line is committed to disk.
bool write_task(BatteryTest& t, std::uint32_t delta) {
  TaskTimers& tm = t.timers;
  if (!due(tm.write, delta)) return false;
  tm.write_counter = static_cast<std::uint16_t>((tm.write_counter + 1) % 10);
  write_reading(t, tm.write_counter == 0);
  t.sample_history();
  tm.write.accumulator = 0;
  return true;
}

bool float_task(BatteryTest& t, std::uint32_t delta) {
  TaskTimer& task = t.timers.float_task;
  if (!due(task, delta)) return false;
  for (int p = 0; p < t.chan_count; ++p) float_charge(t, p);
  task.accumulator = 0;
  return true;
}

// The safety checks keep to the quiet seconds, but never wait more than
// three periods.
void over_x_task(BatteryTest& t, std::uint32_t delta, bool quiet) {
  TaskTimer& task = t.timers.over_x;
  task.accumulator += delta;
  if (!((task.accumulator >= task.period && quiet) || task.accumulator > OVER_X_LATEST)) return;
  check_over_x(t, task.accumulator);
  task.accumulator = 0;
}

// Steps 7a - 7h of a new second. A task with a period of 2 s or more keeps
// the safety checks off this second.
void run_tasks(BatteryTest& t, std::uint32_t delta) {
  const TaskTimers& tm = t.timers;
  const int entered = state_task(t, delta);
  int busy = 0;
  if (display_task(t, delta) && tm.display.period >= 2) ++busy;
  if (calc_task(t, delta) && tm.calc.period >= 2) ++busy;
  update_write_period(t);
  if (write_task(t, delta) && tm.write.period >= 2) ++busy;
  if (float_task(t, delta)) ++busy;
  over_x_task(t, delta, entered == 0 && busy == 0);
  t.step_screen_saver();
}

// The message line's lifetime runs down; the quit confirmation goes with it.
void count_down_message(BatteryTest& t) {
  if (t.msg_timeout <= 0 || --t.msg_timeout != 0) return;
  if (!person_deadline_passed(t.msg_read_until)) {
    // Its seconds have run under a fast clock; a person is still reading.
    t.msg_timeout = 1;
    return;
  }
  t.clear_message();
  t.esc_pending = false;
}

// The pages and screens behind the keys; false for a key that is none.
bool page_key(BatteryTest& t, int c) {
  switch (c) {
    case 'a':
      t.show_additional_info();
      return true;
    case 'b':
      t.start_screen_saver();
      return true;
    case 'c':
      t.show_cycle_results();
      return true;
    case 'd':
      // On the console, then into the results file.
      if (t.screen) {
        t.show_diagnostics(diagnose(t));
        t.writer.diagnostics(t.screen->diagnostics_text(t, diagnose(t)));
      }
      return true;
    case 'h':
      t.show_screen(ScreenKind::History);
      return true;
    case 'm':
      t.show_screen(ScreenKind::Main);
      return true;
    case 'x':
      t.show_extra_info();
      return true;
    default:
      return false;
  }
}

void help_page(BatteryTest& t) {
  if (!t.screen) return;
  t.enter_page(Cover::Page);
  con() << HELP_TEXT << std::flush;
}

// Esc: the first asks to confirm, the second ends the test.
bool esc_key(BatteryTest& t) {
  if (t.esc_pending) return true;
  t.esc_pending = true;
  t.beep_for(2000, 2);
  t.post_message(5, "ESC pressed.  Press a second time to confirm.", 5, 3600);
  return false;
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
    t.screen->set_up();
    t.forget_message();
    t.show_screen(ScreenKind::Main);
  }
  t.elapsed = 0;
  t.writer.test_started(t.elapsed);
  t.idle_count = 0;
  t.esc_pending = false;
  t.fan_on = false;
  for (TaskTimer* task : {&t.timers.state, &t.timers.display, &t.timers.calc, &t.timers.write,
                          &t.timers.float_task, &t.timers.over_x})
    task->accumulator = 0;
  t.timers.write_counter = 0;
  t.first_pass = true;
  // elapsed counts from a whole second of the monotonic clock.
  const Micros start = (now_us() / MICROS_PER_SECOND + 1) * MICROS_PER_SECOND;
  while (now_us() < start) wait_until(start);
  t.start_us = start;
  t.prev_elapsed = 0;
  t.last_pass = pass_index(now_us());
}

bool key_command(BatteryTest& t, Key key) {
  const int c = std::tolower(key_char(key));
  // A key over a page or the saver brings the screen back, unless it
  // opens another.
  bool restore = t.screen && t.screen->covered();
  if (t.esc_pending && c != ESC) {
    t.esc_pending = false;
    t.clear_message();
  }
  t.idle_count = 0;
  bool ended = false;
  if (c == 0) {
    // Of the extended keys only F1 is a command.
    if (key_scan(key) == F1_SCAN && t.screen) {
      help_page(t);
      restore = false;
    }
  } else if (page_key(t, c)) {
    restore = false;
  } else if (c == ' ') {
    t.clear_message();
    t.esc_pending = false;
  } else if (c == 's') {
    t.sound_on = !t.sound_on;
    t.post_message(1, std::string("sound: ") + (t.sound_on ? "ON" : "OFF"), 1, 3);
  } else if (c == ESC) {
    ended = esc_key(t);
  } else {
    t.beep_for(300, 2);
  }
  if (restore && !ended) t.restore_screen();
  return ended;
}

int run_main_loop(BatteryTest& t) {
  Analyzer& a = t.unit_analyzer();
  const std::uint64_t slowdowns = sys_clock().slowdowns();
  bool said_slow = false;
  for (;;) {
    if (int sig = pending_signal()) return sig;

    // Shift, Ctrl or Alt held ends the saver as a key does.
    if (t.screen && t.screen->saver_showing()) {
      int shift = shift_state();
      if (shift > 0 && (shift & SHIFT_KEYS)) {
        t.idle_count = 0;
        t.restore_screen();
      }
    }
    if (key_waiting() && key_command(t, get_key())) return 0;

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

    count_down_message(t);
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
  for (int p = 0; p < t.chan_count; ++p) channel_step(t, p, t.timers.state.accumulator, true);
  if (t.chan_count > 0) a.set_charge(t.position(0).channel, ChargeBy::IdealMa, 0);
  speaker().silence();
  t.writer.test_ended(t.elapsed);

  std::string messages;
  for (int p = 0; p < t.chan_count; ++p)
    if (incomplete_discharge(t, p))
      messages += "Battery test interrupted with channel " + channel_name(t.position(p).channel) +
                  " still in discharge.\n";
  for (int p = 0; p < t.chan_count; ++p)
    if (t.position(p).ad_errors != 0)
      messages += "There were " + std::to_string(t.position(p).ad_errors) + " erroneous A/D readings on channel " +
                  channel_name(t.position(p).channel) + ".\n";
  const SummaryChannels summary = summary_channels(t);
  t.writer.summary(summary.unfinished, summary.errors);

  // Ended from outside: nobody is there to dismiss a pause.
  if (by_signal || pending_signal()) clear_screen(ClearMode::DropPause);
  clear_screen(ClearMode::Start);
  // Above the cycle results, where they stay to be read.
  con() << messages;
  if (t.screen) {
    t.screen->reset();
    t.show_cycle_results();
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
