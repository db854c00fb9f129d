// What DOS and the PC gave the original program, in one place: the clock,
// the keyboard, the screen and its renderer, and the speaker. The program's
// entry installs the real ones; tests install simulated ones.
#pragma once

#include <memory>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/renderer.h"
#include "platform/screen.h"
#include "platform/speaker.h"

namespace zel {

struct Platform {
  std::unique_ptr<Clock> clock;
  std::unique_ptr<KeySource> keys;
  std::unique_ptr<Renderer> renderer;
  std::unique_ptr<Speaker> speaker;
  Screen screen;
};

// Until something else is installed: the real clock, no keys, no renderer,
// a bell speaker. Asked for at every poll of the clock and every line
// change: the record is made on first use, then reached through a pointer.
Platform& make_platform();
extern Platform* installed_platform;
inline Platform& platform() { return installed_platform ? *installed_platform : make_platform(); }

inline Clock& sys_clock() { return *platform().clock; }
inline Speaker& speaker() { return *platform().speaker; }

// Monotonic microseconds of the platform clock.
inline Micros now_us() { return platform().clock->now(); }

// Shows the screen when it changed since it was last shown, at most about
// 20 times a real second; a wait that lasts shows it in any case.
void present_screen();

// Every wait of the program goes through here: it shows the screen, checks
// for a signal (which ends the program), and waits on the platform clock.
// Returns true when fd became readable.
bool wait_until(Micros until, int fd = -1);
void sleep_for(Micros length);

// The real-time end of a wait meant for a person (a message to be read, a
// question to be answered) that lasts `length`: a person reads at the pace
// of real time, however fast the clock runs. 0 when no person is at the
// keys: a key script keeps to the clock alone, and so gives the same run at
// every speed; and 0 on the real clock, whose time is real already.
Micros person_deadline(Micros length);
// Has a person had that long? True for 0.
bool person_deadline_passed(Micros deadline);

}  // namespace zel
