/*
 * Tests charging and loading through an analyzer object that is connected to a simulated unit,
 * mostly by reading back the control word the unit received. Both channels draw on one current
 * source, which is divided in time over a period of 64 ticks, so a charge must be set before the
 * first sharing tick. Partial currents reach the control word at the ticks, whereas full on, off
 * and high current take effect at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "link/control_word.h"
#include "support/sim_unit_test.h"

namespace zel {
namespace {

class ChargeLoadTest : public test::SimUnitTest {
 protected:
  void SetUp() override {
    SimUnitTest::SetUp();
    // The analyzer is opened anew for each test. A fatal failure here keeps the test body from
    // running on a unit that did not open.
    a = open_analyzer();
    ASSERT_EQ(a->open_status, 0);
  }
  std::unique_ptr<Analyzer> a;
};

TEST_F(ChargeLoadTest, SharePatternHasEveryValueOnceInBlocksOfFive) {
  a->reset_sharing();
  std::vector<int> period;
  // Five values are taken upwards from 1, then five downwards from 64, in turn. Six such rounds
  // use 60 values and leave 31 to 34 for the end of the period.
  for (int i = 0; i < 64; ++i) period.push_back(a->next_share_value(64));
  EXPECT_EQ(std::vector<int>(period.begin(), period.begin() + 20),
            (std::vector<int>{1, 2, 3, 4, 5, 64, 63, 62, 61, 60, 6, 7, 8, 9, 10, 59, 58, 57, 56, 55}));
  EXPECT_EQ(std::vector<int>(period.end() - 4, period.end()), (std::vector<int>{31, 32, 33, 34}));
  std::sort(period.begin(), period.end());
  std::vector<int> all(64);
  std::iota(all.begin(), all.end(), 1);
  EXPECT_EQ(period, all);
  EXPECT_EQ(a->next_share_value(64), 1);  // the next period starts over
}

TEST_F(ChargeLoadTest, ComplementaryCodesShareTheSourceWithoutOverlap) {
  a->set_charge(0, ChargeBy::Code, 0);  // sets the source's full scale
  // 16000 of 64000 is a quarter, or 16 of the 64 ticks; 48000 gives the other 48. Together they
  // fill the period exactly, so a single overlap would show.
  a->set_charge(0, ChargeBy::Code, 16000);
  a->set_charge(1, ChargeBy::Code, 48000);
  std::vector<int> on0, on1;
  for (int tick = 0; tick < 64; ++tick) {
    a->share_charger(NEITHER, 0);
    std::uint16_t w = unit().control_word();
    bool c0 = w & CHARGER_MASK[0], c1 = w & CHARGER_MASK[1];
    EXPECT_FALSE(c0 && c1) << tick;
    EXPECT_EQ(bool(w & ACTIVE_MASK[0]), c0);
    if (c0) on0.push_back(tick);
    if (c1) on1.push_back(tick);
  }
  EXPECT_EQ(on0.size(), 16u);
  EXPECT_EQ(on1.size(), 48u);
}

TEST_F(ChargeLoadTest, EachUnitObjectHasItsOwnSharedSource) {
  a->set_charge(0, ChargeBy::Code, 0);
  // Moves the counter on, so that a value left over from the first object would be seen in the
  // second.
  a->next_share_value(64);
  a.reset();
  auto b = open_analyzer();
  EXPECT_EQ(b->ISource, static_cast<unsigned>(-1));
  EXPECT_EQ(b->share_counter, 0);
}

TEST_F(ChargeLoadTest, TheSharingTickBeforeAnyChargeWasSetIsAnInternalError) {
  try {
    a->share_charger(NEITHER, 0);
    FAIL();
  } catch (const ProgramExited& e) {
    EXPECT_EQ(e.status, EXIT_INTERNAL);
  }
  EXPECT_NE(standard_error_copy().find("ISource != (unsigned) -1, file CHG_LOAD"), std::string::npos);
  standard_error_copy().clear();
  // The source is still unset here, so this message also shows that the channel is checked first.
  EXPECT_THROW(a->share_charger(5, 0), ProgramExited);
  EXPECT_NE(standard_error_copy().find("chan<NUM_CHAN || chan==NEITHER, file CHG_LOAD"),
            std::string::npos);
}

TEST_F(ChargeLoadTest, NearestLoadCurrent) {
  // The default table: 0 50 100 200 300 400 500 600 700 800 1000 ... 1500, cap 1500.
  struct Case {
    // A request halfway between two steps goes up: 75 gives 100 and 250 gives 300, while 249 gives
    // 200. Requests above the limit give the limit.
    unsigned request, expect;
  } cases[] = {{0, 0}, {30, 50}, {60, 50}, {75, 100}, {250, 300}, {249, 200},
               {900, 1000}, {899, 800}, {1499, 1500}, {1700, 1500}, {300, 300}};
  for (const auto& c : cases) EXPECT_EQ(a->nearest_load_current(0, c.request), c.expect) << c.request;
  a->cal.measured.max_load_current[0] = 1999;  // above every step
  // The limit itself counts as a candidate: 1800 is 199 away from 1999 but 300 away from step
  // 1500. No step carries 1999, so setting the load ends at 1500.
  EXPECT_EQ(a->nearest_load_current(0, 1800), 1999);
  a->set_load(0, LoadBy::Current, 1800);  // never ends the program: the nearest step it can carry
  EXPECT_EQ(a->load_setting(0, LoadQuery::IdealMa), 1500.0f);
  EXPECT_EQ(unit().control_word() & ACTIVE_MASK[0], ACTIVE_MASK[0]);
  a->set_load(0, LoadBy::Index, 0);
  // Step 0 clears the channel's active bit as well as the four bits of its load step.
  EXPECT_EQ(unit().control_word() & (ACTIVE_MASK[0] | 0x000F), 0);
}

TEST_F(ChargeLoadTest, ChargeCurrentsInMilliamperes) {
  float source = a->cal.ideal.isource[0];
  // Half the source current becomes half of the full code 64000. Twice the source current is held
  // at 64000.
  a->set_charge(0, ChargeBy::IdealMa, static_cast<unsigned>(source / 2));
  EXPECT_EQ(a->charge_setting(0, ChargeQuery::Code), 32000.0f);
  EXPECT_FALSE(unit().control_word() & CHARGER_MASK[0]);  // follows at the next tick
  a->set_charge(0, ChargeBy::IdealMa, static_cast<unsigned>(2 * source));
  EXPECT_EQ(a->charge_setting(0, ChargeQuery::Code), 64000.0f);  // full on at once
  EXPECT_TRUE(unit().control_word() & CHARGER_MASK[0]);
  a->set_charge(0, ChargeBy::Code, 0);
  EXPECT_FALSE(unit().control_word() & CHARGER_MASK[0]);
  a->set_charge(0, ChargeBy::Code, 65535);  // the old full-current code
  EXPECT_EQ(a->charge_setting(0, ChargeQuery::Code), 64000.0f);
  EXPECT_TRUE(unit().control_word() & CHARGER_MASK[0]);
  EXPECT_FLOAT_EQ(a->charge_setting(0, ChargeQuery::MeasuredMa), a->cal.measured.isource[0]);
  a->set_charge(0, ChargeBy::Code, 0);
  EXPECT_EQ(unit().control_word() & (CHARGER_MASK[0] | ACTIVE_MASK[0]), 0);
  EXPECT_EQ(a->charge_setting(0, ChargeQuery::Measured), 0.0f);
}

TEST_F(ChargeLoadTest, HighCurrentChargingBorrowsThePartnersCircuit) {
  a->set_charge(1, ChargeBy::Code, 0);
  // The step goes into channel 0's load bits although channel 1 is charging, and both charger bits
  // stay off. Code 65000 is step 0, where channel 0's charger is switched on instead.
  a->set_charge(1, ChargeBy::Code, 65003);
  std::uint16_t w = unit().control_word();
  EXPECT_EQ(load_index_of_word(w, 0), 3);
  EXPECT_FALSE(w & CHARGER_MASK[0]);
  EXPECT_FALSE(w & CHARGER_MASK[1]);
  EXPECT_EQ(a->charge_setting(1, ChargeQuery::HighCurrentIndex), 3.0f);
  a->set_charge(1, ChargeBy::Code, 65000);
  w = unit().control_word();
  EXPECT_EQ(load_index_of_word(w, 0), 0);
  EXPECT_TRUE(w & CHARGER_MASK[0]);
  a->set_charge(1, ChargeBy::Code, 0);
  // Ending the charge must also release the borrowed circuit, so channel 0's charger and load bits
  // are cleared.
  EXPECT_EQ(unit().control_word() & (CHARGER_MASK[0] | 0x000F), 0);
  EXPECT_EQ(a->charge_setting(1, ChargeQuery::HighCurrentIndex), -1.0f);
}

}  // namespace
}  // namespace zel
