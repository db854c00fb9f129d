// Clearing, pausing and asking on the console. A message the user must read
// before the next page arms the pending pause instead of stopping at once:
// the next clear asks for a key first, so the message is always seen and a
// caller that prints nothing more never stops the user twice.
#pragma once

namespace zel {

enum class ClearMode {
  Page = 0,       // serve a pending pause, then as Wipe
  Start = 1,      // the same, at the program's start and end
  ArmPause = 2,   // arm the pause; nothing else
  DropPause = 3,  // drop it; nothing else
  Wipe = 4,       // drop it, whole-screen window, attribute 7, clear
};
void clear_screen(ClearMode mode);

enum class PauseMode {
  Arm = 0,  // arm the pause for the next clear; returns 0
  Now = 1,  // "<hit any key to continue>" now; returns the key in lower case
};
int hit_any_key(PauseMode mode);

bool pending_pause();

// 'y', 'n' or 27 (Esc); Enter stands for enter_key (0: Enter is ignored).
int ask_yes_no(int enter_key);

// A main-menu line: its first character, the hot key, in high intensity.
void menu_line(const char* text);

void beep_warning();  // 4400 Hz for a second
void beep_error();    // 100 Hz for 150 ms

}  // namespace zel
