// The running test: its start, the main loop that counts seconds and runs
// the periodic tasks, the key commands, and the ending.
#pragma once

#include "battery_run/battery_run.h"
#include "platform/keyboard.h"

namespace zel {

// The date line, the first screen, the start record; the clock starts on
// a second boundary of the monotonic clock.
void start_test(BatteryTest& t);

// Runs until Esc is confirmed or a signal arrives; the signal's number, or
// 0 for Esc. Between timer ticks it sleeps in the clock until the next
// tick or key.
int run_main_loop(BatteryTest& t);

// Sleeps in the clock until `until` or a key, whichever comes first.
void wait_key_or(Micros until);

// One key command of the running test; true when it confirms the end.
bool key_command(BatteryTest& t, Key key);

// The end of a running test: the forced end records, the end record, the
// console messages and summary line, the cycle results, the file closed.
// by_signal: nothing waits for a key.
void end_test(BatteryTest& t, bool by_signal);

// What every way out of the test shares, the set-up's early ends too: the
// channels' records freed, a results file this set-up left open removed,
// the fan off.
void common_ending(BatteryTest& t);

// The lines of the F1 help page.
extern const char* const HELP_TEXT;
// On the message line when the simulated clock had to slow down.
extern const char* const SLOW_CLOCK_TEXT;

}  // namespace zel
