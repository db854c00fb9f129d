/*
 * Links messages to later page clears through one flag, pause_armed. Code that prints a message
 * arms it and carries on; the next clear_screen with Page or Start then asks for a key, while Wipe
 * and DropPause discard it. Both hit_any_key with Now and ask_yes_no also drop it, since they stop
 * for the user themselves.
 */
#include "ui/console_helpers.h"

#include <cctype>
#include <iostream>

#include "link/timing.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/keyboard.h"
#include "platform/platform.h"

namespace zel {

namespace {

bool pause_armed = false;

int lower_char(Key k) { return std::tolower(key_char(k)); }

}  // namespace

bool pending_pause() { return pause_armed; }

void clear_screen(ClearMode mode) {
  switch (mode) {
    case ClearMode::Page:
    case ClearMode::Start:
      if (pause_armed) hit_any_key(PauseMode::Now);
      [[fallthrough]];
    case ClearMode::Wipe:
      pause_armed = false;
      con().window(1, 1, SCREEN_COLS, SCREEN_ROWS);
      con() << set_attr(NORMAL_ATTR);
      con().clrscr();
      break;
    case ClearMode::ArmPause:
      pause_armed = true;
      break;
    case ClearMode::DropPause:
      pause_armed = false;
      break;
    default:
      internal_error("0", "MISC", __LINE__);
  }
}

int hit_any_key(PauseMode mode) {
  switch (mode) {
    case PauseMode::Arm:
      pause_armed = true;
      return 0;
    case PauseMode::Now: {
      pause_armed = false;
      con() << "<hit any key to continue>" << std::flush;
      int key = lower_char(get_key());
      // Keys typed ahead are dropped so that they cannot answer the next prompt.
      flush_keys();
      // Rubs out the prompt, so later output starts on the same row.
      con() << '\r' << clr_eol;
      return key;
    }
    default:
      internal_error("0", "MISC", __LINE__);
  }
}

int ask_yes_no(int enter_key) {
  pause_armed = false;
  int answer;
  for (;;) {
    answer = lower_char(get_key());
    // Enter is replaced before the test below: with 'y' it ends the loop as yes, with 0 the loop
    // reads on.
    if (answer == '\r') answer = enter_key;
    if (answer == 'y' || answer == 'n' || answer == 27) break;
  }
  std::cout << static_cast<char>(answer == 27 ? ' ' : answer) << ".\n" << std::flush;
  return answer;
}

void menu_line(const char* text) {
  if (!text || !*text) return;
  con() << "   " << high_video << text[0] << norm_video << (text + 1);
}

void beep_warning() {
  speaker().tone(4400);
  timer_delay(10);
  speaker().silence();
}

void beep_error() {
  speaker().tone(100);
  sleep_for(150'000);
  speaker().silence();
}

}  // namespace zel
