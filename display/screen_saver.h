// The screen saver: one line of the test's state that moves down the
// otherwise blank screen, so nothing burns in during a test of days.
#pragma once

#include <ostream>

namespace zel {

class BatteryTest;

class ScreenSaver {
 public:
  // From the top again.
  void start() { row_ = 1; }
  // Clears the line, moves it one row down (back to the top before the
  // message line while a message shows, else before the help line's row)
  // and writes it there.
  void step(const BatteryTest& t, std::ostream& con);
  int row() const { return row_; }

 private:
  int row_ = 1;
};

// The saver's line: the total time, then every position's voltage and
// capacity, each piece in its colour.
void write_saver_line(const BatteryTest& t, std::ostream& con);

}  // namespace zel
