#include "loop_fixture.h"

#include <cctype>
#include <sstream>

#include "battery_run/main_loop.h"
#include "battery_run/task_periods.h"

namespace zel::test {

void LoopTest::begin() {
  BatteryTest& t = *test;
  auto s = std::make_unique<RecordingScreen>();
  screen = s.get();
  t.screen = std::move(s);
  set_task_periods(t);
  t.unit_analyzer().reset_analyzer(0);
  ASSERT_TRUE(t.results.start());
  start_test(t);
}

int LoopTest::run_loop(const std::string& keys) {
  type(keys);
  return run_main_loop(*test);
}

void LoopTest::finish(bool by_signal) {
  zel::end_test(*test, by_signal);
  common_ending(*test);
}

std::vector<std::string> LoopTest::readings() const {
  std::vector<std::string> out;
  std::istringstream in(results());
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) out.push_back(line);
  return out;
}

}  // namespace zel::test
