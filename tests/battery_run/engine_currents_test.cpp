// A position's loads and charges on the simulated unit: the split of a
// combined pair, the high-current rule, what the shared charge source
// really gives, the dither between two of its steps, and the battery state.
#include <gtest/gtest.h>

#include "battery_run/charge_share.h"
#include "engine_fixture.h"

namespace zel::test {
namespace {

class EngineCurrentsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    sim::ChannelSetup source;
    source.battery = sim::ChannelSetup::Battery::Simple;
    source.volts = 6.0;
    open_test(scenario_of(source, source));
    profile.iload = 1000;
    profile.charge_type = CHARGE_TIMED;
  }
  Analyzer& a() { return test->unit_analyzer(); }
  BatteryProfile profile;
};

TEST_F(EngineCurrentsTest, ACombinedPairSplitsItsLoadUpToEachChannelsLargest) {
  const int p = add_position(0, profile, 1);
  a().cal.measured.max_load_current = {600, 600};
  struct Case {
    unsigned ma, c, m;
  };
  // Half to channel c; channel m gets the rest of what channel c really took.
  for (const Case& k : {Case{1000, 500, 500}, Case{1100, 600, 500}, Case{2000, 600, 600}, Case{0, 0, 0},
                        Case{90, 50, 50}}) {
    set_channel_load(*test, p, LoadBy::Current, k.ma);
    EXPECT_EQ(a().load_setting(0, LoadQuery::IdealMa), k.c) << k.ma;
    EXPECT_EQ(a().load_setting(1, LoadQuery::IdealMa), k.m) << k.ma;
    EXPECT_EQ(channel_load(*test, p, LoadQuery::IdealMa), k.c + k.m) << k.ma;
  }
  // A single channel takes the request up to its largest.
  test->Active[static_cast<std::size_t>(p)].combined = NEITHER;
  set_channel_load(*test, p, LoadBy::Current, 1000);
  EXPECT_EQ(a().load_setting(0, LoadQuery::IdealMa), 600);
  EXPECT_EQ(a().load_setting(1, LoadQuery::IdealMa), 50);  // untouched
}

TEST_F(EngineCurrentsTest, ACombinedPairChargesFullOnWithBothAndSplitsAnyOtherCurrent) {
  const int p = add_position(0, profile, 1);
  set_channel_charge(*test, p, ChargeBy::MeasuredMa, FULL_CHARGE);
  EXPECT_EQ(a().charge_code[0], FULL_CHARGE);
  EXPECT_EQ(a().charge_code[1], FULL_CHARGE);
  EXPECT_EQ(channel_charge(*test, p, ChargeQuery::Code), FULL_CHARGE);  // not twice
  EXPECT_NEAR(channel_charge(*test, p, ChargeQuery::MeasuredMa), 1185 + 1192, 1);

  set_channel_charge(*test, p, ChargeBy::MeasuredMa, 1000);
  EXPECT_NEAR(dithered_charge_setting(*test, 0, ChargeQuery::MeasuredMa), 500, 0.5);
  EXPECT_NEAR(dithered_charge_setting(*test, 1, ChargeQuery::MeasuredMa), 500, 0.5);
  EXPECT_NEAR(channel_charge(*test, p, ChargeQuery::MeasuredMa), 1000, 1);
  set_channel_charge(*test, p, ChargeBy::MeasuredMa, 0);
  EXPECT_EQ(a().charge_code[0], 0);
  EXPECT_EQ(a().charge_code[1], 0);
}

TEST_F(EngineCurrentsTest, WithAHighCurrentChargeInTheTestOffIsHighCurrentSettingZero) {
  const int p = add_position(0, profile);
  test->high_current = 1;
  set_channel_charge(*test, p, ChargeBy::MeasuredMa, 0);
  EXPECT_EQ(a().charge_setting(0, ChargeQuery::HighCurrentIndex), 0);
  EXPECT_EQ(a().charge_code[1], FULL_CHARGE);  // the partner's circuit
  test->high_current = 0;
  set_channel_charge(*test, p, ChargeBy::MeasuredMa, 0);
  EXPECT_EQ(a().charge_setting(0, ChargeQuery::HighCurrentIndex), -1);
}

TEST_F(EngineCurrentsTest, WhatTheSharedSourceReallyGives) {
  ChargeLoadInterface& u = a();
  EXPECT_EQ(share_ticks(u, 0, 16000), 16);
  EXPECT_EQ(share_ticks(u, 1, 48000), 48);
  EXPECT_EQ(share_ticks(u, 0, 16500), 16);  // channel 1 rounds down
  EXPECT_EQ(share_ticks(u, 1, 16500), 17);  // channel 2 up
  EXPECT_EQ(share_ticks(u, 0, 999), 0);
  EXPECT_TRUE(charge_gets_no_share(u, 0, 10));
  EXPECT_FALSE(charge_gets_no_share(u, 1, 10));
  EXPECT_FALSE(charge_gets_no_share(u, 0, 0));

  // Alone: its ticks of the source.
  u.share_charger(0, 16500);
  u.share_charger(1, 0);
  EXPECT_NEAR(received_charge_ma(u, 0), 1185.0 * 16 / 64, 0.01);
  // Two codes that add up to more than the source: where both are on, they
  // split it.
  u.share_charger(0, 48000);
  u.share_charger(1, 48000);
  EXPECT_NEAR(received_charge_ma(u, 0), 1185.0 * (16 + 32 * 0.5) / 64, 0.01);
  EXPECT_NEAR(received_charge_ma(u, 1), 1192.0 * (16 + 32 * 0.5) / 64, 0.01);
  u.share_charger(1, 0);
  u.share_charger(0, 0);
}

TEST_F(EngineCurrentsTest, ACurrentBetweenTwoStepsIsDitheredToItsMean) {
  add_position(0, profile);
  set_dithered_charge(*test, 0, ChargeBy::MeasuredMa, 331);
  const ChargeDither& d = test->charge_dither[0];
  EXPECT_NEAR(d.ticks, 331.0 / 1185 * 64, 1e-6);
  EXPECT_NEAR(dithered_charge_setting(*test, 0, ChargeQuery::MeasuredMa), 331, 0.01);
  EXPECT_NEAR(received_charge_ma(a(), 0, d.ticks), 331, 0.01);
  double ticks = 0;
  for (int s = 0; s < 1000; ++s) {
    dither_charge(*test, 0, 1);
    ASSERT_TRUE(a().charge_code[0] == 17000 || a().charge_code[0] == 18000);
    ticks += a().charge_code[0] / 1000.0;
  }
  EXPECT_NEAR(ticks / 1000, d.ticks, 0.002);

  // A current on a step needs none; anything set from outside ends it.
  set_dithered_charge(*test, 0, ChargeBy::IdealMa, 300);
  EXPECT_EQ(test->charge_dither[0].ticks, 0);
  EXPECT_EQ(a().charge_code[0], 16000);
  set_dithered_charge(*test, 0, ChargeBy::MeasuredMa, 331);
  a().set_charge(0, ChargeBy::Code, 0);
  dither_charge(*test, 0, 1);
  EXPECT_EQ(test->charge_dither[0].ticks, 0);
  EXPECT_EQ(a().charge_code[0], 0);
}

TEST_F(EngineCurrentsTest, TheBatteryStateFromWhatTheUnitIsSetTo) {
  const int p = add_position(0, profile);
  ActiveChannel& A = test->Active[static_cast<std::size_t>(p)];
  A.voltage = 6.0f;
  set_channel_load(*test, p, LoadBy::Current, 1000);
  BatteryState bs;
  compute_battery_state(*test, p, bs);
  EXPECT_FLOAT_EQ(bs.voltage, 6.0f);
  EXPECT_FLOAT_EQ(bs.i_load, -a().load_setting(0, LoadQuery::MeasuredMa));
  EXPECT_FLOAT_EQ(bs.i_sense, -a().circuit_drain_ma(0, 6.0f));
  EXPECT_EQ(bs.i_charge, 0);
  EXPECT_FLOAT_EQ(bs.current, bs.i_load + bs.i_sense);
  EXPECT_FLOAT_EQ(bs.power, 6.0f * -bs.current / 1000);

  // A resistive load; a failed reading counts as 0 V.
  A.BP->rload = 12.0f;
  compute_battery_state(*test, p, bs);
  EXPECT_FLOAT_EQ(bs.i_rload, -500.0f);
  A.voltage = NO_READING;
  compute_battery_state(*test, p, bs);
  EXPECT_EQ(bs.voltage, 0.0f);
  EXPECT_EQ(bs.i_rload, 0.0f);

  // Charging: what the pattern gives, the load not counted.
  A.voltage = 6.0f;
  A.state = STATE_STANDARD;
  set_channel_charge(*test, p, ChargeBy::MeasuredMa, 100);
  compute_battery_state(*test, p, bs);
  EXPECT_EQ(bs.i_load, 0.0f);
  EXPECT_NEAR(bs.i_charge, 100.0f, 0.01f);
}

}  // namespace
}  // namespace zel::test
