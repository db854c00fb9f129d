#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/sim_unit_test.h"

namespace zel {
namespace {

class StuckBusyTest : public test::SimUnitTest {};

// A unit that holds DSR while stuck lets it go when the fault is over, so
// the readings and words that follow get through again.
TEST_F(StuckBusyTest, TheUnitAnswersAgainOnceTheFaultIsOver) {
  sim::Scenario s = sim::default_scenario();
  s.faults.push_back({sim::FaultKind::StuckBusy, 10 * MICROS_PER_SECOND, 20 * MICROS_PER_SECOND, 0});
  use_scenario(s);
  auto a = open_analyzer();
  ASSERT_EQ(a->open_status, 0);
  EXPECT_GT(a->measure_battery(0, RangeMode::Auto, 0), 5.0f);
  sleep_for(15 * MICROS_PER_SECOND - sys_clock().now());
  EXPECT_EQ(a->measure_battery(0, RangeMode::Auto, 0), -1.0f);
  sleep_for(25 * MICROS_PER_SECOND - sys_clock().now());
  EXPECT_GT(a->measure_battery(0, RangeMode::Auto, 0), 5.0f);
  EXPECT_EQ(a->set_load(0, LoadBy::Current, 500), 0);
}

}  // namespace
}  // namespace zel
