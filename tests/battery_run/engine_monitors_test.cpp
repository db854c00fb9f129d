// The safety monitors and the float regulation on the simulated unit: heat
// sinks set through the temperature input's counts, sources of chosen
// voltages, faults of the unit.
#include <gtest/gtest.h>

#include <cmath>

#include "battery_run/safety_monitors.h"
#include "engine_fixture.h"
#include "link/line_protocol.h"
#include "loop_recording_screen.h"
#include "measure/ad_interface.h"

namespace zel::test {
namespace {

class EngineMonitorsTest : public EngineTest {
 protected:
  void open(sim::Scenario s) {
    open_test(s);
    auto screen_ptr = std::make_unique<RecordingScreen>();
    screen = screen_ptr.get();
    test->screen = std::move(screen_ptr);
  }
  void open(double v1 = 6.0, double v2 = 6.0, bool fan = false) {
    sim::Scenario s = scenario_of(source(v1), source(v2));
    s.unit.fan = fan;
    open(s);
  }
  BatteryProfile profile(unsigned iload = 1000) {
    BatteryProfile p;
    p.n_cells = 4;
    p.cell_co_vpc = 1.0f;
    p.iload = static_cast<std::uint16_t>(iload);
    p.charge_type = CHARGE_TIMED;
    return p;
  }
  // A position in discharge, its load on.
  int discharging(int channel, unsigned iload, int combined = NEITHER) {
    int p = add_position(channel, profile(iload), combined);
    start();
    step();
    return p;
  }
  void step() {
    ++test->elapsed;
    for (int p = 0; p < test->chan_count; ++p) channel_step(*test, p, 1, 0);
  }
  // Unit channel ch's heat sink reads `celsius` from now on (the input's
  // nearest count); what the program reads back.
  float heat_sinks_at(double celsius, int ch = 0) {
    Analyzer& a = test->unit_analyzer();
    const std::size_t k = static_cast<std::size_t>(ch);
    double volts = a.cal.measured.temp[k] - (celsius - 20.0) * 2 * 0.002265;
    unit().set_raw(AD_TEMPERATURE, static_cast<int>(std::lround(volts / a.cal.measured.ad_ref * 1023)));
    return a.read_temperature(ch, TempKind::Degrees);
  }
  ActiveChannel& pos(int p = 0) { return test->Active[static_cast<std::size_t>(p)]; }
  float load(int ch) { return test->unit_analyzer().load_setting(ch, LoadQuery::IdealMa); }
  RecordingScreen* screen = nullptr;
};

TEST_F(EngineMonitorsTest, AHotHeatSinkLowersTheLoadAStepAndRaisesItsLimitForAWhile) {
  open();
  discharging(0, 1000);
  ChannelAux& x = test->aux[0];
  ASSERT_EQ(x.temp_limit, 60);
  const float hot = heat_sinks_at(60.6);
  ASSERT_GT(hot, 60.0f);
  check_over_x(*test, 3);
  // 1000 mA less 50 would be 950, which the nearest step (1000) does not
  // lower: the next step below is taken.
  EXPECT_EQ(load(0), 800);
  EXPECT_EQ(pos().iload, 800);
  EXPECT_EQ(x.temp_limit, 62);
  EXPECT_EQ(x.limit_countdown, 300);
  EXPECT_EQ(screen->message, "ZEL channel 1 temperature too high, reducing load current!");
  auto ot = records("*load_change_ot ");
  ASSERT_EQ(ot.size(), 1u);
  std::ostringstream want;
  want << "*load_change_ot 0 800.000 " << std::fixed << std::setprecision(3) << hot << " " << test->elapsed;
  EXPECT_EQ(ot[0], want.str());
  // Under the raised limit nothing more happens; after 300 s the limit is back.
  check_over_x(*test, 3);
  EXPECT_EQ(load(0), 800);
  heat_sinks_at(55);
  for (int i = 0; i < 98; ++i) check_over_x(*test, 3);
  EXPECT_EQ(x.temp_limit, 62);
  check_over_x(*test, 3);
  EXPECT_EQ(x.temp_limit, 60);
  EXPECT_EQ(x.limit_countdown, 300);
  for (int i = 0; i < 100; ++i) check_over_x(*test, 3);
  EXPECT_EQ(x.limit_countdown, -1);
  EXPECT_EQ(records("*load_change_ot ").size(), 1u);
}

TEST_F(EngineMonitorsTest, ALoadThatCannotBeLoweredIsSwitchedOffAndRecorded) {
  sim::Scenario s = scenario_of(source(6.0), source(6.0));
  s.unit.fan = false;
  s.unit.channels_differ = true;  // channel 2 has a 25 mA step
  open(s);
  add_position(0, profile(0));
  discharging(1, 25);
  ASSERT_EQ(load(1), 25);
  ASSERT_EQ(test->load_step, 50);
  heat_sinks_at(61, 1);
  check_over_x(*test, 3);
  EXPECT_EQ(load(1), 0);
  EXPECT_EQ(pos(1).iload, 0);
  auto ot = records("*load_change_ot 1 0.000 ");
  EXPECT_EQ(ot.size(), 1u);
  // Nothing left to lower: the limit still rises, no more records.
  const std::int16_t limit = test->aux[1].temp_limit;
  heat_sinks_at(limit + 1.0, 1);
  check_over_x(*test, 3);
  EXPECT_EQ(records("*load_change_ot ").size(), 1u);
}

TEST_F(EngineMonitorsTest, AFailedHeatSinkReadingIsNoCoolHeatSink) {
  open();
  discharging(0, 1000);
  heat_sinks_at(50);
  check_over_x(*test, 3);
  ASSERT_NEAR(test->aux[0].heat_sink_temp, 50, 0.6);
  const float good = test->aux[0].heat_sink_temp;
  const std::uint32_t errors = pos().ad_errors;
  unit().faults().add({sim::FaultKind::BrokenFrames, clock().now(), FOREVER, 0});
  check_temperature(*test, 0, 0, 3);
  EXPECT_EQ(test->aux[0].heat_sink_temp, good);
  EXPECT_EQ(pos().ad_errors, errors + 1);
  EXPECT_EQ(records("**A/D_error 0 ").size(), 1u);
  EXPECT_EQ(screen->message, "Can't read the temperature of ZEL channel 1!");
}

TEST_F(EngineMonitorsTest, OverVoltageInADischargeSwitchesTheLoadOffOnce) {
  open();
  const int p = discharging(1, 1000);  // the unit's second channel alone: position 0
  unit().faults().add({sim::FaultKind::FullScale, clock().now(), FOREVER, 0});
  step();
  ASSERT_EQ(pos(p).status_text, "*OV");
  check_over_x(*test, 3);
  EXPECT_EQ(load(1), 0);
  EXPECT_EQ(pos(p).iload, 0);
  EXPECT_EQ(screen->message, "Over voltage on channel 2, shutting off load current!");
  check_over_x(*test, 3);
  auto ov = records("*load_change_ov ");
  ASSERT_EQ(ov.size(), 1u);
  EXPECT_EQ(ov[0], "*load_change_ov 0 0 " + std::to_string(test->elapsed));
}

TEST_F(EngineMonitorsTest, TheLowVoltageWarningStartsWellBelowTheCutoff) {
  struct Case {
    double volts;
    bool warned;
  };
  for (const Case& c : {Case{3.6, false}, Case{2.8, true}}) {
    open(c.volts);
    discharging(0, 0);  // no load: the cutoff of 4 V ends nothing without one
    pos().state = STATE_DONE;
    screen->message.clear();
    test->clear_message();
    check_over_x(*test, 3);
    EXPECT_EQ(screen->message == "Channel 1's Voltage is too low.", c.warned) << c.volts;
    test->clear_message();
    pos().voltage = NO_READING;  // a failed reading warns of nothing
    screen->message.clear();
    check_over_x(*test, 3);
    EXPECT_EQ(screen->message, "") << c.volts;
    test->results.close();
    test.reset();
  }
}

TEST_F(EngineMonitorsTest, TheLeadsOfACombinedPairReadingApartAreShownAtEveryReading) {
  open(6.0, 7.5);
  discharging(0, 0, 1);
  int shown = 0;
  for (int s = 0; s < 3; ++s) {
    test->clear_message();
    step();
    shown += screen->message == "Voltage difference of more than 1V on channels 1 and 2";
  }
  EXPECT_EQ(shown, 3);
  EXPECT_NEAR(pos().voltage, 6.75f, 0.05f);  // the pair's mean
}

TEST_F(EngineMonitorsTest, AUnitSwitchedOffIsRecordedAtEveryStepAndGetsItsWordBack) {
  open();
  discharging(0, 1000);
  const Micros now = clock().now();
  unit().faults().add({sim::FaultKind::SwitchedOff, now, now + 10 * MICROS_PER_SECOND, 0});
  for (int s = 0; s < 3; ++s) step();
  EXPECT_EQ(records("**zel_shut_off!!!").size(), 3u);
  EXPECT_EQ(screen->message, "Your ZEL has turned off!  Attempting to reset it.");
  EXPECT_EQ(pos().ad_errors, 6u);  // the shut-off and the failed reading, each step
  EXPECT_EQ(pos().state, STATE_DISCHARGE);
  sleep_for(11 * MICROS_PER_SECOND);
  step();
  EXPECT_EQ(unit().model()->register_word(), read_sp(1));
  EXPECT_EQ(unit().model()->channel(0).load_ma, test->unit_analyzer().load_setting(0, LoadQuery::MeasuredMa));
  EXPECT_EQ(records("**zel_shut_off!!!").size(), 3u);
  EXPECT_EQ(pos().state, STATE_DISCHARGE);
}

TEST_F(EngineMonitorsTest, TheFanFollowsTheLoadWithAGap) {
  open(6.2, 6.2, true);
  ASSERT_EQ(test->fan_present, 1);
  discharging(0, 800);  // 4.95 W, below the 5 W and the 1000 mA of the fan
  heat_sinks_at(30);
  check_over_x(*test, 3);
  EXPECT_EQ(test->fan_on, 0);
  set_channel_load(*test, 0, LoadBy::Current, 1000);  // 1000 mA: on
  check_over_x(*test, 3);
  EXPECT_EQ(test->fan_on, 1);
  EXPECT_EQ(test->aux[0].temp_limit, 50);
  EXPECT_EQ(test->aux[1].temp_limit, 50);
  EXPECT_EQ(screen->message, "Turning fan on.");
  set_channel_load(*test, 0, LoadBy::Current, 800);  // 4.95 W: inside the gap, stays on
  check_over_x(*test, 3);
  EXPECT_EQ(test->fan_on, 1);
  set_channel_load(*test, 0, LoadBy::Current, 700);
  test->clear_message();
  check_over_x(*test, 3);
  EXPECT_EQ(test->fan_on, 0);
  EXPECT_EQ(test->aux[0].temp_limit, 60);
  EXPECT_EQ(screen->message, "Turning fan off.");
}

TEST_F(EngineMonitorsTest, TooMuchPowerLowersTheLoad) {
  open(14.0, 14.0);
  discharging(0, 1000);
  heat_sinks_at(30);
  check_over_x(*test, 3);  // 14 W, 10 W without a fan
  EXPECT_EQ(load(0), 800);
  EXPECT_EQ(screen->message, "Too much power on channel 1, reducing load current!");
  auto oc = records("*load_change_oc 0 800.000 ");
  ASSERT_EQ(oc.size(), 1u);
  EXPECT_NEAR(std::stod(oc[0].substr(26)), 14.0 * test->unit_analyzer().cal.measured.load[0][10] / 1000, 0.1);
}

// The constant-voltage regulation: 20 mA per volt of error, at most 5 mA
// per call, within 0 and the quick current.
TEST_F(EngineMonitorsTest, FloatChargeSteps) {
  struct Case {
    CycleState state;
    float volts;
    std::uint16_t before, after;
  };
  const Case cases[] = {
      {STATE_STANDARD, 14.10f, 500, 495}, {STATE_STANDARD, 13.93f, 500, 498},
      {STATE_STANDARD, 13.81f, 500, 500}, {STATE_STANDARD, 13.62f, 500, 503},
      {STATE_STANDARD, 13.00f, 998, 1000}, {STATE_STANDARD, 14.5f, 3, 0},
      {STATE_TRICKLE, 13.2f, 100, 105},   {STATE_TRICKLE, 13.2f, 149, 150},
      {STATE_QUICK, 13.0f, 500, 500},     {STATE_DONE, 13.0f, 500, 500},
  };
  open(13.0);
  BatteryProfile p = profile(0);
  p.n_cells = 6;
  p.charge_type = CHARGE_VOLTAGE;
  p.float_charge = 2.30f;
  p.float_trick = 2.25f;
  p.isource_quick = 1000;
  p.isource_trick = 150;
  add_position(0, p, NEITHER, 1, true);
  for (const Case& c : cases) {
    pos().state = c.state;
    pos().i_charge_set = c.before;
    pos().float_v_sum = c.volts * 27.0;
    pos().float_dt = 27;
    float_charge(*test, 0);
    EXPECT_EQ(pos().i_charge_set, c.after) << c.volts << " in " << c.state;
  }
  // Only a constant-voltage charge is regulated; a failed reading not at all.
  pos().state = STATE_STANDARD;
  pos().i_charge_set = 500;
  pos().float_dt = 0;
  pos().voltage = NO_READING;
  float_charge(*test, 0);
  EXPECT_EQ(pos().i_charge_set, 500);
  pos().BP->charge_type = CHARGE_TIMED;
  pos().voltage = 12.0f;
  float_charge(*test, 0);
  EXPECT_EQ(pos().i_charge_set, 500);
}

}  // namespace
}  // namespace zel::test
