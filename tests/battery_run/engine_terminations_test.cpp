// The quick charge's terminations, the ring's means and the peak, on a
// position built in memory.
#include <gtest/gtest.h>

#include "battery_run/charge_control.h"
#include "battery_run/inflection_tracker.h"
#include "battery_run/ring_stats.h"

namespace zel {
namespace {

struct Position {
  BatteryProfile bp;
  ActiveChannel a;
  Position(std::int16_t charge_type, std::uint16_t cells) {
    bp.charge_type = charge_type;
    bp.charge_quick_min = 60;
    bp.float_charge = 2.4f;
    bp.delta_peak_v = 0.004f;
    bp.delta_peak_min_sec = 600;
    bp.inflection = 1;
    a.BP = &bp;
    a.n_cells = cells;
    a.status_text = "V";
    reset_inflection(a.infl);
  }
  Position(const Position&) = delete;
  void readings(std::initializer_list<float> volts) {
    for (float v : volts) push_voltage(a, v);
  }
};

TEST(RingStatsTest, MeansOfTheNewestReadingsStopAtTheFirstEmptySlot) {
  ActiveChannel a;
  EXPECT_EQ(ring_stats(a, 10, RingMean::All).count, 0);
  EXPECT_EQ(ring_stats(a, 10, RingMean::All).mean, 0.0f);
  push_voltage(a, 5.0f);
  for (RingMean k : {RingMean::All, RingMean::WithoutMax, RingMean::WithoutMin})
    EXPECT_FLOAT_EQ(ring_stats(a, 10, k).mean, 5.0f);  // one reading: its own mean
  for (float v : {6.0f, 7.0f, 10.0f}) push_voltage(a, v);
  EXPECT_FLOAT_EQ(ring_stats(a, 10, RingMean::All).mean, 7.0f);
  EXPECT_FLOAT_EQ(ring_stats(a, 10, RingMean::WithoutMax).mean, 6.0f);
  EXPECT_FLOAT_EQ(ring_stats(a, 10, RingMean::WithoutMin).mean, 23.0f / 3);
  EXPECT_FLOAT_EQ(ring_stats(a, 2, RingMean::All).mean, 8.5f);  // the newest two
  EXPECT_EQ(ring_stats(a, 2, RingMean::All).count, 2);

  // Round the ring: 30 slots, the oldest overwritten.
  for (int i = 0; i < 40; ++i) push_voltage(a, static_cast<float>(i));
  EXPECT_EQ(ring_stats(a, 50, RingMean::All).count, VOLTAGE_RING_SIZE);
  EXPECT_FLOAT_EQ(ring_stats(a, 3, RingMean::All).mean, 38.0f);
}

TEST(RingStatsTest, AFailedReadingNeverEntersTheRingOrThePeak) {
  ActiveChannel a;
  a.peak_voltage = 0;
  for (int i = 0; i < 10; ++i) push_voltage(a, 8.0f);
  track_peak(a);
  EXPECT_FLOAT_EQ(a.peak_voltage, 8.0f);
  push_voltage(a, NO_READING);
  track_peak(a);
  EXPECT_EQ(a.ring_index, 10);
  EXPECT_FLOAT_EQ(ring_stats(a, 2, RingMean::All).mean, 8.0f);
  EXPECT_FLOAT_EQ(a.peak_voltage, 8.0f);
  // One spike up does not move the peak (its mean leaves out the highest).
  push_voltage(a, 20.0f);
  track_peak(a);
  EXPECT_FLOAT_EQ(a.peak_voltage, 8.0f);
}

TEST(QuickChargeExitTest, TheFirstTerminationThatHoldsInItsOrder) {
  struct Case {
    const char* what;
    std::int16_t type;
    int ending;
    const char* status;
    std::uint32_t t_quick;
    float voltage;
    std::int16_t phase;
    float peak;
    float battery_temp;
    int expected;
  };
  const float cv_full = 6 * 2.4f;
  const Case cases[] = {
      {"nothing holds", CHARGE_PEAK, 0, "V", 700, 8.0f, 0, 8.0f, NO_TEMPERATURE, QC_NONE},
      {"ending wins over all", CHARGE_PEAK, 1, "*OV", 9999, 8.0f, 200, 9.0f, 90, QC_FORCED},
      {"over range, peak", CHARGE_PEAK, 0, "*OV", 9999, 8.0f, 200, 9.0f, 90, QC_OVER_VOLTAGE},
      {"over range, constant voltage", CHARGE_VOLTAGE, 0, "*OV", 9999, 20.0f, 0, 0, 90, QC_OVER_VOLTAGE},
      {"over range ignored, constant current", CHARGE_TIMED, 0, "*OV", 100, 8.0f, 0, 0, NO_TEMPERATURE, QC_NONE},
      {"time out before float voltage", CHARGE_VOLTAGE, 0, "V", 3600, 20.0f, 0, 0, 90, QC_TIME_OUT},
      {"float voltage passed", CHARGE_VOLTAGE, 0, "V", 100, cv_full + 0.01f, 0, 0, 90, QC_FLOAT_VOLTAGE},
      {"float voltage not passed", CHARGE_VOLTAGE, 0, "V", 100, cv_full, 0, 0, NO_TEMPERATURE, QC_NONE},
      {"float voltage only for constant voltage", CHARGE_PEAK, 0, "V", 700, 20.0f, 0, 20.0f, NO_TEMPERATURE, QC_NONE},
      {"inflection before the peak", CHARGE_PEAK, 0, "V", 700, 7.0f, 200, 8.0f, 90, QC_INFLECTION},
      {"peak passed", CHARGE_PEAK, 0, "V", 700, 7.9f, 100, 8.0f, 90, QC_PEAK},
      {"peak not yet passed by the delta", CHARGE_PEAK, 0, "V", 700, 7.99f, 100, 8.0f, NO_TEMPERATURE, QC_NONE},
      {"peak within the minimum time", CHARGE_PEAK, 0, "V", 600, 7.0f, 100, 8.0f, NO_TEMPERATURE, QC_NONE},
      {"temperature last", CHARGE_TIMED, 0, "V", 100, 8.0f, 0, 0, 45.5f, QC_TEMPERATURE},
  };
  for (const Case& c : cases) {
    Position pos(c.type, 6);
    pos.bp.qcharge_exit_temp = 45;
    pos.a.status_text = c.status;
    pos.a.t_quick = c.t_quick;
    pos.a.voltage = c.voltage;
    pos.a.infl.infl_phase = c.phase;
    pos.a.peak_voltage = c.peak;
    pos.a.battery_temp = c.battery_temp;
    for (int i = 0; i < 10; ++i) push_voltage(pos.a, c.voltage);
    EXPECT_EQ(quick_charge_exit(pos.a, c.ending), c.expected) << c.what;
  }
}

TEST(QuickChargeExitTest, EdgesOfTheProfile) {
  // A quick charge of 0 minutes ends at once.
  Position none(CHARGE_TIMED, 4);
  none.bp.charge_quick_min = 0;
  EXPECT_EQ(quick_charge_exit(none.a, 0), QC_TIME_OUT);
  // The longest quick charge the field holds is not cut short by 16 bits.
  Position longest(CHARGE_TIMED, 4);
  longest.bp.charge_quick_min = 65535;
  longest.a.t_quick = 60u * 1093;  // past 65535 s
  EXPECT_EQ(quick_charge_exit(longest.a, 0), QC_NONE);
  EXPECT_EQ(charge_seconds(2880), 172800u);  // a 48-hour standard charge
  // The inflection flag off: the detector's result ends nothing.
  Position flag_off(CHARGE_PEAK, 6);
  flag_off.bp.inflection = 0;
  flag_off.a.t_quick = 700;
  flag_off.a.infl.infl_phase = INFL_FOUND;
  flag_off.readings({8.0f, 8.0f});
  flag_off.a.peak_voltage = 8.0f;
  EXPECT_EQ(quick_charge_exit(flag_off.a, 0), QC_NONE);
  // The profile's exit temperature of 1000 never fires, nor an unmeasured
  // battery.
  Position cool(CHARGE_TIMED, 4);
  cool.a.battery_temp = 999.0f;
  EXPECT_EQ(quick_charge_exit(cool.a, 0), QC_NONE);
  cool.bp.qcharge_exit_temp = -50;
  cool.a.battery_temp = NO_TEMPERATURE;
  EXPECT_EQ(quick_charge_exit(cool.a, 0), QC_NONE);
}

TEST(QuickChargeExitTest, DeltaPeakNeedsAFallOfTenReadingsAndOfAtLeastOneCount) {
  Position pos(CHARGE_PEAK, 6);
  pos.a.t_quick = 700;
  pos.a.peak_voltage = 9.000f;
  // 24 mV for six cells, but a count of the converter is 26 mV: a fall of
  // one count is the converter's flicker, not the pack's.
  for (int i = 0; i < 10; ++i) push_voltage(pos.a, 8.974f);
  EXPECT_EQ(quick_charge_exit(pos.a, 0, 0.026f), QC_NONE);
  EXPECT_EQ(quick_charge_exit(pos.a, 0, 0.0f), QC_PEAK);
  // Two low readings after eight at the peak are no fall of the mean.
  Position flicker(CHARGE_PEAK, 6);
  flicker.a.t_quick = 700;
  flicker.a.peak_voltage = 9.0f;
  for (int i = 0; i < 8; ++i) push_voltage(flicker.a, 9.0f);
  flicker.readings({8.948f, 8.948f});
  EXPECT_EQ(quick_charge_exit(flicker.a, 0, 0.026f), QC_NONE);
  // A failed reading is no reading: the ring keeps the good ones.
  Position failed(CHARGE_PEAK, 6);
  failed.a.t_quick = 700;
  failed.a.peak_voltage = 9.0f;
  for (int i = 0; i < 10; ++i) push_voltage(failed.a, 9.0f);
  push_voltage(failed.a, NO_READING);
  failed.a.voltage = NO_READING;
  EXPECT_EQ(quick_charge_exit(failed.a, 0, 0.026f), QC_NONE);
  // An empty ring (every reading failed) never ends the charge.
  Position empty(CHARGE_PEAK, 6);
  empty.a.t_quick = 700;
  empty.a.peak_voltage = 9.0f;
  EXPECT_EQ(quick_charge_exit(empty.a, 0, 0.026f), QC_NONE);
}

TEST(QuickChargeDecideTest, ThePeakIsTrackedOnlyAfterTheMinimumTime) {
  Position pos(CHARGE_PEAK, 6);
  pos.bp.delta_peak_min_sec = 600;
  pos.a.peak_voltage = 0;
  std::uint32_t elapsed = 0;
  // A pack that starts high and falls: nothing may end it before 600 s.
  for (int s = 0; s < 600; ++s) {
    push_voltage(pos.a, 9.0f - 0.001f * s);
    track_peak(pos.a);
    ASSERT_EQ(quick_charge_decide(pos.a, ++elapsed, 1, 0, 0.026f), QC_NONE) << s;
    if (pos.a.t_quick <= 600) {
      EXPECT_EQ(pos.a.peak_voltage, 0.0f) << s;
    }
  }
  // After it the fall counts from the peak seen since.
  int reason = QC_NONE;
  for (int s = 0; s < 200 && reason == QC_NONE; ++s) {
    push_voltage(pos.a, 8.4f - 0.001f * s);
    track_peak(pos.a);
    reason = quick_charge_decide(pos.a, ++elapsed, 1, 0, 0.026f);
  }
  EXPECT_EQ(reason, QC_PEAK);
  EXPECT_GT(pos.a.t_quick, 600u);
}

TEST(SenseCompensationTest, CodesAndOffStayAsTheyAre) {
  struct Case {
    unsigned current;
    float i_sense;
    unsigned expected;
  };
  for (const Case& c : {Case{500, -2.6f, 502}, Case{0, -2.6f, 0}, Case{FULL_CHARGE, -2.6f, FULL_CHARGE},
                        Case{OLD_FULL_CHARGE, -2.6f, FULL_CHARGE}, Case{HIGH_CHG_CURRENT, -3.0f, HIGH_CHG_CURRENT},
                        Case{65003, -3.0f, 65003}, Case{63999, -3.0f, FULL_CHARGE}, Case{40, 0.0f, 40}}) {
    EXPECT_EQ(sense_compensated(c.current, c.i_sense), c.expected) << c.current;
  }
}

}  // namespace
}  // namespace zel
