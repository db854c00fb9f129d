// The inflection detector and the quick charge's decision on voltage
// series: a few steps worked by hand, and whole charges recorded from the
// simulated packs as the unit's converter would read them.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "battery_run/charge_control.h"
#include "battery_run/inflection_tracker.h"
#include "battery_run/ring_stats.h"
#include "sim/battery/battery_pack.h"

namespace zel {
namespace {

struct Charge {
  BatteryProfile bp;
  ActiveChannel a;
  std::uint32_t elapsed = 0;
  explicit Charge(std::uint16_t cells) {
    bp.charge_type = CHARGE_PEAK;
    bp.charge_quick_min = 600;
    bp.delta_peak_v = 0.004f;
    bp.delta_peak_min_sec = 180;
    bp.inflection = 1;
    a.BP = &bp;
    a.n_cells = cells;
    a.peak_voltage = 0;
    reset_inflection(a.infl);
  }
  Charge(const Charge&) = delete;
  // One step of one second with this reading.
  int step(float volts, float count_v = 0) {
    push_voltage(a, volts);
    track_peak(a);
    return quick_charge_decide(a, ++elapsed, 1, 0, count_v);
  }
};

TEST(InflectionTrackerTest, TheAverageMovesOnlyWhenMostOfAFullRingHasRisen) {
  Charge c(6);
  c.bp.delta_peak_min_sec = 0;
  for (int i = 0; i < 29; ++i) c.step(8.0f);
  EXPECT_EQ(c.a.infl.v_avg, 0.0f);  // the ring is not full yet
  c.step(8.0f);
  EXPECT_FLOAT_EQ(c.a.infl.v_avg, 8.0f);
  EXPECT_EQ(c.a.infl.t_avg, 30u);
  // 24 risen readings are not enough, the 25th is.
  for (int i = 0; i < 24; ++i) c.step(8.010f);
  EXPECT_FLOAT_EQ(c.a.infl.v_avg, 8.0f);
  c.step(8.010f);
  EXPECT_FLOAT_EQ(c.a.infl.v_avg, 8.010f);
  EXPECT_FLOAT_EQ(c.a.infl.v_prev, 8.0f);
  EXPECT_EQ(c.a.infl.t_prev, 30u);
  EXPECT_EQ(c.a.infl.t_avg, 55u);
  // The first slope is taken as it is: 10 mV in 25 s.
  EXPECT_NEAR(c.a.infl.slope_f, 0.010f / 25, 1e-7f);
  // A rise of 1 mV or less is no rise.
  for (int i = 0; i < 30; ++i) c.step(8.011f);
  EXPECT_FLOAT_EQ(c.a.infl.v_avg, 8.010f);
}

TEST(InflectionTrackerTest, TooEarlyInTheChargeTheAverageKeepsNoTime) {
  Charge c(6);
  c.bp.delta_peak_min_sec = 180;
  for (int i = 0; i < 30; ++i) c.step(8.0f);
  EXPECT_FLOAT_EQ(c.a.infl.v_avg, 8.0f);
  EXPECT_EQ(c.a.infl.t_avg, 0u);  // 2 x 29 s < 180 s
  for (int i = 0; i < 30; ++i) c.step(8.01f);
  EXPECT_EQ(c.a.infl.slope_f, 0.0f);  // no time, no slope
}

// Slopes fed one update at a time: the minimum is passed after p1 rises of
// more than p3 % each, the maximum after p2 falls, and a voltage that
// stops rising for longer than the last two updates took ends it too.
TEST(InflectionTrackerTest, MinimumThenMaximumOfTheSlope) {
  Charge c(1);
  c.bp.delta_peak_min_sec = 0;
  c.bp.inflection_params.ints = {3, 2, 10};
  c.bp.inflection_params.reals = {0.8f, 1.0f, 1.0f};  // no smoothing: slope_f is the slope
  float v = 1.0f;
  // Rises of `mv` each 25 s; returns the phase after the update.
  auto update = [&](float mv) {
    v += mv / 1000;
    for (int i = 0; i < 25; ++i) c.step(v);
    return c.a.infl.infl_phase;
  };
  for (int i = 0; i < 30; ++i) c.step(v);
  EXPECT_EQ(update(10), 0);
  EXPECT_EQ(update(8), 0);   // falling slope: the minimum moves down
  EXPECT_EQ(update(6), 0);
  EXPECT_EQ(update(7), 1);   // up by more than 10 %
  EXPECT_EQ(update(7.5f), 1);  // up by less than 10 %: nothing
  EXPECT_EQ(update(9), 2);
  EXPECT_EQ(update(11), INFL_SEARCH_MAX);  // the third rise: the minimum is behind
  EXPECT_EQ(update(14), INFL_SEARCH_MAX);  // still rising: the maximum moves up
  EXPECT_EQ(update(12), INFL_SEARCH_MAX + 1);
  EXPECT_EQ(update(13), INFL_SEARCH_MAX);  // above the last: the search goes on from it
  EXPECT_EQ(update(11), INFL_SEARCH_MAX + 1);
  EXPECT_EQ(update(9), INFL_FOUND);
}

TEST(InflectionTrackerTest, AVoltageThatStopsRisingEndsTheSearchForTheMaximum) {
  Charge c(1);
  c.bp.delta_peak_min_sec = 0;
  c.bp.inflection_params.ints = {1, 2, 10};
  c.bp.inflection_params.reals = {0.8f, 1.0f, 1.0f};
  float v = 1.0f;
  for (int i = 0; i < 30; ++i) c.step(v);
  for (float mv : {10.0f, 6.0f, 8.0f}) {
    v += mv / 1000;
    for (int i = 0; i < 25; ++i) c.step(v);
  }
  ASSERT_EQ(c.a.infl.infl_phase, INFL_SEARCH_MAX);
  const std::uint32_t last_two = c.a.infl.t_avg - c.a.infl.t_prev2;
  const std::uint32_t stall_from = c.a.infl.t_avg;
  while (c.a.infl.infl_phase != INFL_FOUND && c.elapsed < 1000) c.step(v);
  EXPECT_EQ(c.elapsed - stall_from, last_two + 1);
}

// Whole quick charges recorded from the simulated packs, one reading a
// second as the unit's converter gives it: counts of `count_v` with less
// than half a count of noise.
struct Recorded {
  const char* what;
  sim::Chemistry chemistry;
  int cells;
  double mah;
  double soc;
  double amps;
  float count_v;
  float delta_peak_vpc;
  std::int16_t inflection;
  double min_soc;        // the pack at least this full at the end
  std::uint32_t most_s;  // and the charge no longer than this
};

TEST(RecordedChargeTest, EndsWhereAGoodChargerWould) {
  const Recorded cases[] = {
      {"NiMH 0.6 C from empty", sim::Chemistry::nimh, 6, 2000, 0.0, 1.185, 0.0264f, 0.004f, 1, 0.95, 7200},
      {"NiMH 0.6 C, delta peak only", sim::Chemistry::nimh, 6, 2000, 0.0, 1.185, 0.0264f, 0.004f, 0, 0.97, 7500},
      {"NiCd 0.5 C from empty", sim::Chemistry::nicd, 4, 1000, 0.0, 0.5, 0.0068f, 0.01f, 1, 0.95, 9000},
      {"NiCd 0.7 C from empty", sim::Chemistry::nicd, 4, 1000, 0.0, 0.7, 0.0068f, 0.01f, 1, 0.95, 7000},
      {"NiMH full", sim::Chemistry::nimh, 6, 2000, 1.0, 1.185, 0.0264f, 0.004f, 1, 0.99, 900},
      {"NiCd full", sim::Chemistry::nicd, 4, 1000, 1.0, 1.0, 0.0068f, 0.01f, 1, 0.99, 900},
  };
  for (const Recorded& r : cases) {
    sim::PackSpec setup;
    setup.chemistry = r.chemistry;
    setup.cells = r.cells;
    setup.rated_capacity_mah = r.mah;
    setup.initial_soc = r.soc;
    sim::BatteryPack pack(setup);
    Charge c(static_cast<std::uint16_t>(r.cells));
    c.bp.delta_peak_v = r.delta_peak_vpc;
    c.bp.inflection = r.inflection;
    std::minstd_rand rng(7);
    std::uniform_real_distribution<float> noise(-0.4f, 0.4f);
    int reason = QC_NONE;
    while (reason == QC_NONE && c.elapsed < 4 * 3600) {
      pack.advance(1.0, r.amps);
      float counts = static_cast<float>(pack.voltage_seen(r.amps)) / r.count_v + noise(rng);
      reason = c.step(std::round(counts) * r.count_v, r.count_v);
    }
    EXPECT_TRUE(reason == QC_INFLECTION || reason == QC_PEAK) << r.what << ": " << reason;
    EXPECT_GT(c.elapsed, c.bp.delta_peak_min_sec) << r.what;
    EXPECT_LE(c.elapsed, r.most_s) << r.what;
    EXPECT_GE(pack.soc(), r.min_soc) << r.what;
  }
}

}  // namespace
}  // namespace zel
