// Tests of the running test on the simulated unit: positions set up as the
// set-up leaves them (the engine tests' fixture), a recording screen, the
// real start, main loop and ending.
#pragma once

#include <string>

#include "engine_fixture.h"
#include "loop_recording_screen.h"

namespace zel::test {

class LoopTest : public EngineTest {
 protected:
  // After open_test and add_position: the screen, the task periods, the
  // unit reset and the test start.
  void begin();
  // Types the keys (their times from the test start) and runs the loop
  // until Esc is confirmed or a signal comes; the signal, or 0.
  int run_loop(const std::string& keys);
  // The ending and the common ending.
  void finish(bool by_signal = false);
  // Reading lines (those that begin with a digit) of the results file.
  std::vector<std::string> readings() const;

  RecordingScreen* screen = nullptr;
};

}  // namespace zel::test
