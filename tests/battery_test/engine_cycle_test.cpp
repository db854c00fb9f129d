#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace zel::test {
namespace {

class EngineCycleTest : public EngineTest {};

TEST_F(EngineCycleTest, ADischargeEndsAtTheCutoffWithItsRecords) {
  open_test(scenario_of(pack("nicd", 4, 1000, 0.9)));
  add_position(0, example("nicd1000.bap"));
  start();
  run(4 * 3600, [&] { return test->Active[0].state != STATE_DISCHARGE; });
  ASSERT_EQ(test->Active[0].state, STATE_RECOVERY);
  auto starts = records("*discharge       1 ");
  auto ends = records("*discharge       0 ");
  ASSERT_EQ(starts.size(), 1u);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(starts[0], "*discharge       1 0 1");
  EXPECT_NE(ends[0].find(" cap"), std::string::npos);
  EXPECT_EQ(test->Active[0].cycle_current_ptr->dis_complete, 1);
}

}  // namespace
}  // namespace zel::test
