// The cycle machine stepped by hand on the simulated unit, with plain
// voltage sources whose voltages the tests choose.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine_fixture.h"
#include "loop_recording_screen.h"

namespace zel::test {
namespace {

class EngineCycleTest : public EngineTest {
 protected:
  // Four cells on a source of `volts`; the profile's cutoff is 1.0 V/cell.
  void open(double volts = 5.2, double volts2 = 5.2) {
    open_test(scenario_of(source(volts), source(volts2)));
    auto s = std::make_unique<RecordingScreen>();
    screen = s.get();
    test->screen = std::move(s);
    test->show_screen(ScreenKind::Main);
  }
  static BatteryProfile profile() {
    BatteryProfile p;
    p.n_cells = 4;
    p.cell_co_vpc = 1.0f;
    p.iload = 500;
    p.period_dis = 10;
    p.period_charge = 30;
    p.charge_type = CHARGE_TIMED;
    p.recover_sec = 60;
    p.charge_quick_min = 2;
    p.charge_stand_min = 3;
    p.isource_quick = 600;
    p.isource_stand = 100;
    p.isource_trick = 20;
    return p;
  }
  // One step of every position, dt seconds after the last, and the
  // accounting as the main loop's calc task does it.
  int step(std::uint32_t dt = 1, int ending = 0) {
    test->elapsed += dt;
    int entered = 0;
    for (int p = 0; p < test->chan_count; ++p) entered += channel_step(*test, p, dt, ending);
    for (int p = 0; p < test->chan_count; ++p) update_calc(*test, p, 0);
    return entered;
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const auto& l : records("*"))
      if (l.rfind("*battery_test", 0) != 0) out.push_back(l);
    return out;
  }
  ActiveChannel& pos(int p = 0) { return test->Active[static_cast<std::size_t>(p)]; }
  RecordingScreen* screen = nullptr;
};

TEST_F(EngineCycleTest, ACycleRunsThroughItsStatesWithTheirRecords) {
  open();
  add_position(0, profile());
  start();
  EXPECT_EQ(step(), 1);
  EXPECT_EQ(pos().state, STATE_DISCHARGE);
  EXPECT_EQ(pos().iload, 500);
  EXPECT_EQ(pos().write_period, 10);
  EXPECT_EQ(step(), 0);
  EXPECT_EQ(pos().t_discharge, 2u);
  // The source sags below the cutoff: the discharge ends and the recovery
  // starts in the same step.
  unit().model()->replace_terminals(0, sim::make_terminals(source(3.9), 20));
  EXPECT_EQ(step(), 1);
  EXPECT_EQ(pos().state, STATE_RECOVERY);
  EXPECT_EQ(unit().model()->channel(0).load_ma, 0);
  EXPECT_EQ(pos().cycle_current_ptr->dis_complete, 1);
  EXPECT_EQ(pos().cycle_current_ptr->dis_time, 2u);
  EXPECT_EQ(screen->messages.back(), "Channel 1 finished discharging.");
  // The step that enters a phase counts towards it.
  for (int s = 0; s < 59; ++s) step();
  EXPECT_EQ(pos().state, STATE_RECOVERY);
  step();
  EXPECT_EQ(pos().state, STATE_QUICK);
  EXPECT_EQ(pos().write_period, 30);
  for (int s = 0; s < 120; ++s) step();
  EXPECT_EQ(pos().state, STATE_STANDARD);
  for (int s = 0; s < 180; ++s) step();
  EXPECT_EQ(pos().state, STATE_TRICKLE);
  EXPECT_EQ(pos().cycle_current_ptr->chg_complete, 1);
  EXPECT_EQ(pos().cycle_current_ptr->chg_time, 300u);
  EXPECT_GT(pos().cycle_current_ptr->chg_capacity, 0.9f * (600.0f * 2 + 100.0f * 3) / 60);
  step(5, 1);
  EXPECT_EQ(pos().state, STATE_DONE);
  EXPECT_EQ(test->unit_analyzer().charge_code[0], 0);

  const std::vector<std::string> expected = {
      "*discharge       1 0 1",     "*discharge       0 0 3 cap",
      "*charge_quick    1 0 63",    "*charge_quick    0 0 183 to_exit",
      "*charge_standard 1 0 183",   "*charge_standard 0 0 363 cap",
      "*charge_trickle  1 0 363",   "*charge_trickle  0 0 368",
  };
  auto got = lines();
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].rfind(expected[i], 0), 0u) << got[i];
}

TEST_F(EngineCycleTest, NoRecoveryStartsTheQuickChargeInTheStepTheDischargeEnds) {
  open(3.9);
  BatteryProfile p = profile();
  p.recover_sec = 0;
  add_position(0, p);
  start();
  step();
  EXPECT_EQ(pos().state, STATE_QUICK);
  auto got = lines();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2], "*charge_quick    1 0 1");
}

TEST_F(EngineCycleTest, WithoutChargingTheFirstCycleEndsAfterItsRecovery) {
  open(3.9);
  BatteryProfile p = profile();
  p.charge_type = CHARGE_NONE;
  add_position(0, p, NEITHER, 3);
  start();
  for (int s = 0; s < 200; ++s) step();
  EXPECT_EQ(pos().state, STATE_DONE);
  EXPECT_EQ(pos().cycle_current_ptr, pos().cycle_list.get());
  EXPECT_EQ(lines().size(), 2u);  // the discharge's two records
  EXPECT_GT(pos().t_done, 100u);
}

TEST_F(EngineCycleTest, TheNextCycleStartsWithADischargeAndFreshPhaseTimes) {
  open();
  BatteryProfile p = profile();
  p.charge_quick_min = 0;
  p.charge_stand_min = 0;
  p.recover_sec = 0;
  add_position(0, p, NEITHER, 2);
  start();
  step();
  unit().model()->replace_terminals(0, sim::make_terminals(source(3.9), 20));
  step();
  // Recovery, quick and standard charge of no time: the next cycle.
  EXPECT_EQ(pos().state, STATE_DISCHARGE);
  EXPECT_EQ(pos().cycle_current_ptr->number, 2);
  EXPECT_EQ(pos().t_discharge, 0u);
  EXPECT_EQ(pos().t_quick, 0u);
  EXPECT_EQ(screen->messages.back(), "Channel 1 finished charging.");
  EXPECT_EQ(pos().cycle_list->chg_complete, 1);
  step();
  EXPECT_EQ(pos().state, STATE_TRICKLE);  // the last cycle trickles
  EXPECT_EQ(records("*discharge       1 ").size(), 2u);
}

TEST_F(EngineCycleTest, TheFinalCallEndsEveryStateWithItsForcedRecord) {
  struct Case {
    const char* what;
    CycleState state;
    std::vector<std::string> records;
  };
  const Case cases[] = {
      {"discharge", STATE_DISCHARGE, {"*discharge       1 0 10", "*discharge       0 0 10 f_exit  cap"}},
      {"recovery", STATE_RECOVERY, {}},
      {"quick", STATE_QUICK,
       {"*charge_quick    1 0 10", "*charge_quick    0 0 10 f_exit", "*charge_standard 1 0 10",
        "*charge_standard 0 0 10 f_exit cap"}},
      {"standard", STATE_STANDARD, {"*charge_standard 1 0 10", "*charge_standard 0 0 10 f_exit cap"}},
      {"trickle", STATE_TRICKLE, {"*charge_trickle  1 0 10", "*charge_trickle  0 0 10"}},
      {"done", STATE_DONE, {}},
  };
  for (const Case& c : cases) {
    open();
    add_position(0, profile());
    start();
    pos().state = c.state;
    step(10, 1);
    EXPECT_EQ(pos().state, STATE_DONE) << c.what;
    auto got = lines();
    ASSERT_EQ(got.size(), c.records.size()) << c.what;
    for (std::size_t i = 0; i < got.size(); ++i)
      EXPECT_EQ(got[i].rfind(c.records[i], 0), 0u) << c.what << ": " << got[i];
    EXPECT_EQ(pos().cycle_list->dis_complete, 0) << c.what;
    EXPECT_EQ(pos().cycle_list->chg_complete, 0) << c.what;
    EXPECT_EQ(test->unit_analyzer().charge_code[0], 0) << c.what;
    EXPECT_EQ(test->unit_analyzer().load_setting(0, LoadQuery::Index), 0) << c.what;
    test->results.close();
    test.reset();
  }
}

TEST_F(EngineCycleTest, AFailedReadingBelowTheCutoffNeverEndsTheDischarge) {
  open();
  add_position(0, profile());
  start();
  step();
  unit().faults().add({sim::FaultKind::BrokenFrames, clock().now(), FOREVER, 0});
  for (int s = 0; s < 5; ++s) step();
  EXPECT_EQ(pos().state, STATE_DISCHARGE);
  EXPECT_EQ(pos().voltage, NO_READING);
  EXPECT_EQ(pos().ad_errors, 5u);
  EXPECT_EQ(records("**A/D_error 0 ").size(), 5u);
  EXPECT_EQ(pos().raw_dt, 0u);
  EXPECT_EQ(pos().ring_index, 1);  // only the good reading of the first step
}

TEST_F(EngineCycleTest, TwoPositionsAreFinishedOnlyOnceBothTrickleInAnyOrder) {
  open(5.2, 5.2);
  BatteryProfile first = profile();
  first.recover_sec = 0;
  first.charge_quick_min = 0;
  first.charge_stand_min = 0;
  add_position(0, first);
  add_position(1, profile(), NEITHER, 0);  // no cycles: trickles at once
  start();
  for (int s = 0; s < 3; ++s) step();
  EXPECT_EQ(pos(1).state, STATE_TRICKLE);
  EXPECT_EQ(test->last_trickle, -1);
  EXPECT_EQ(std::count(screen->messages.begin(), screen->messages.end(), "Battery test finished."), 0);
  // Position 0 gets there too: its whole cycle in one step.
  unit().model()->replace_terminals(0, sim::make_terminals(source(3.9), 20));
  test->post_message(9, "Channel 1 finished charging.", 1, 60);
  step();
  EXPECT_EQ(test->last_trickle, 1);
  EXPECT_EQ(std::count(screen->messages.begin(), screen->messages.end(), "Battery test finished."), 0);
  test->clear_message();  // the finished message waits for an empty line
  step();
  EXPECT_EQ(screen->message, "Battery test finished.");
  EXPECT_EQ(test->msg_priority, 0);  // and keeps it free for others
}

TEST_F(EngineCycleTest, TheTrickleCurrentKeepsCodesAndOff) {
  struct Case {
    unsigned trickle;
    std::uint16_t code;
    std::int16_t high_index;
  };
  for (const Case& c : {Case{FULL_CHARGE, FULL_CHARGE, -1}, Case{0, 0, -1}, Case{65003, 0, 3}}) {
    open();
    BatteryProfile p = profile();
    p.isource_trick = static_cast<std::uint16_t>(c.trickle);
    add_position(0, p, NEITHER, 0);
    start();
    step();
    EXPECT_EQ(test->unit_analyzer().charge_code[0], c.code) << c.trickle;
    EXPECT_EQ(test->unit_analyzer().high_current_index[0], c.high_index) << c.trickle;
    test->results.close();
    test.reset();
  }
}

TEST_F(EngineCycleTest, AStandardChargeOfTwoDaysLastsTwoDays) {
  open();
  BatteryProfile p = profile();
  p.charge_stand_min = 2880;
  add_position(0, p, NEITHER, 1, true);
  start();
  pos().state = STATE_STANDARD;
  std::uint32_t hours = 0;
  while (pos().state == STATE_STANDARD && hours < 100) {
    step(3600);
    ++hours;
  }
  EXPECT_EQ(hours, 49u);  // entered at 1 h, 48 h of charge
}

TEST_F(EngineCycleTest, AConstantVoltageChargeEndsWhenItsCurrentFallsBelowTheEndCurrent) {
  open(13.0);
  BatteryProfile p = profile();
  p.n_cells = 6;
  p.charge_type = CHARGE_VOLTAGE;
  p.float_charge = 2.4f;
  p.float_trick = 2.275f;
  p.isource_quick = 1000;
  p.isource_stand = 140;
  p.charge_stand_min = 600;
  add_position(0, p, NEITHER, 1, true);
  start();
  pos().state = STATE_STANDARD;
  step();
  EXPECT_NEAR(pos().i_charge_set, 1000, 5);  // on at the quick current
  const float sense = -pos().bs->i_sense;
  pos().i_charge_set = static_cast<std::uint16_t>(140 + sense + 1);
  step();
  EXPECT_EQ(pos().state, STATE_STANDARD);
  // Regulated below the end current once the sense current is taken off:
  // the unsigned difference of old would never have seen it.
  pos().i_charge_set = static_cast<std::uint16_t>(140 + sense - 1);
  step();
  EXPECT_EQ(pos().state, STATE_TRICKLE);
  EXPECT_EQ(records("*charge_standard 0 ")[0].find(" i_exit cap"), 22u);
}

}  // namespace
}  // namespace zel::test
