// Whole charges and discharges through the real main loop on the simulated
// packs, each checked against the pack's own state: what a good charger
// does to a real pack.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "loop_fixture.h"
#include "sim/battery/chemistry.h"
#include "ui/console_helpers.h"

namespace zel::test {
namespace {

// The pack's own state, second by second.
struct PackSecond {
  double soc[2]{};
  double net_mah[2]{};  // into the battery through each channel since the start
  double heat_sink[2]{};
  double load_ma[2]{};
  double battery_ma[2]{};
  double volts[2]{};
  float reading = 0;  // the program's voltage of position 0
};

class EngineFidelityTest : public LoopTest {
 protected:
  // Faults are given from the moment the case opens its unit.
  sim::Fault fault_from_now(sim::FaultKind kind, int from_s, int to_s, double value = 0) {
    const Micros now = clock().now();
    return {kind, now + from_s * MICROS_PER_SECOND,
            to_s < 0 ? FOREVER : now + to_s * MICROS_PER_SECOND, value};
  }
  void follow_pack() {
    sim::UnitModel& m = model();
    m.on_second([this, &m](Micros at) {
      PackSecond s;
      for (int c = 0; c < 2; ++c) {
        const auto& r = m.channel(c);
        s.soc[c] = m.terminals(c).state_of_charge();
        s.net_mah[c] = r.charged_mah - r.discharged_mah;
        s.heat_sink[c] = r.heat_sink_c;
        s.load_ma[c] = r.load_ma;
        s.battery_ma[c] = r.battery_ma;
        s.volts[c] = r.volts;
      }
      s.reading = test ? test->Active[0].voltage : 0.0f;  // the unit outlives the test
      log[(at - start_us) / MICROS_PER_SECOND] = s;
    });
  }
  void begin_following() {
    begin();
    start_us = test->start_us;
    follow_pack();
  }
  // The pack at test time t (seconds).
  const PackSecond& at(std::uint32_t t) const {
    auto it = log.lower_bound(static_cast<Micros>(t));
    if (it == log.end()) --it;
    return it->second;
  }
  // The time and the rest of the first record line beginning with prefix.
  std::pair<std::uint32_t, std::string> record(const std::string& prefix) const {
    for (const auto& r : records(prefix)) {
      std::istringstream in(r.substr(prefix.size()));
      std::uint32_t t = 0;
      in >> t;
      std::string rest;
      std::getline(in, rest);
      return {t, rest};
    }
    return {0, "<none>"};
  }
  static double capacity_of(const std::string& rest) {
    std::size_t c = rest.find(" cap");
    return c == std::string::npos ? -1 : std::stod(rest.substr(c + 4));
  }
  // The test's ending, its pause for the user dropped: the next case
  // opens a test of its own.
  void end_case() {
    finish();
    clear_screen(ClearMode::DropPause);
  }
  std::map<Micros, PackSecond> log;
  Micros start_us = 0;
};

sim::ChannelSetup combined_side() {
  sim::ChannelSetup c;
  c.battery = sim::ChannelSetup::Battery::Combined;
  return c;
}

struct PeakCase {
  const char* what;
  const char* chemistry;
  int cells;
  double mah;
  double soc;
  unsigned quick;  // mA or full on
  float delta_peak_vpc;
  const char* keys;
};

class PeakChargeTest : public EngineFidelityTest, public ::testing::WithParamInterface<PeakCase> {};

TEST_P(PeakChargeTest, EndsAtTheTopOfThePack) {
  const PeakCase& c = GetParam();
  open_test(scenario_of(pack(c.chemistry, c.cells, c.mah, c.soc)));
  BatteryProfile bp = example("nimhpeak.bap");
  bp.n_cells = static_cast<std::int16_t>(c.cells);
  bp.isource_quick = static_cast<std::uint16_t>(c.quick);
  bp.delta_peak_v = c.delta_peak_vpc;
  add_position(0, bp, NEITHER, 1, true);
  begin_following();
  ASSERT_EQ(run_loop(c.keys), 0);
  end_case();
  auto [t, rest] = record("*charge_quick    0 0 ");
  ASSERT_TRUE(rest == " pk_exit" || rest == " in_exit") << rest;
  EXPECT_GT(t, bp.delta_peak_min_sec);
  const PackSecond& p = at(t);
  EXPECT_GE(p.soc[0], 0.95);
  if (c.soc > 0.5) {
    // A full pack: minutes. Read with the charger off, as a peak charge
    // reads, its voltage has no part that follows the current: it tops out
    // once the slow polarisation has built (about 5 minutes) and then falls
    // only as the pack warms, about 0.2 mV/K a cell. At 0.6 C the 4 mV a
    // cell come 15-18 minutes in (908 to 1053 s over eight seeds).
    EXPECT_LT(t, 20u * 60);
  } else {
    // The charge put in: what a real pack takes to fill, no more.
    const auto& chem = sim::chemistry_params(*sim::parse_chemistry(c.chemistry));
    EXPECT_LT(p.net_mah[0], 1.25 * c.mah * chem.capacity_scale);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Packs, PeakChargeTest,
    ::testing::Values(PeakCase{"empty NiMH at 0.6 C", "nimh", 6, 2000, 0.0, FULL_CHARGE, 0.004f, "@+130m <Esc> @+1s <Esc>"},
                      PeakCase{"empty NiCd at 0.7 C", "nicd", 4, 1000, 0.0, 700, 0.01f, "@+120m <Esc> @+1s <Esc>"},
                      PeakCase{"full NiMH", "nimh", 6, 2000, 1.0, FULL_CHARGE, 0.004f, "@+25m <Esc> @+1s <Esc>"}),
    [](const auto& info) { return std::string(info.param.chemistry) + (info.param.soc > 0.5 ? "Full" : "Empty"); });

TEST_F(EngineFidelityTest, ATimedChargePutsInItsProfilesCharge) {
  open_test(*sim::builtin_scenario("nicd-4x1000"));
  BatteryProfile bp = example("nicd1000.bap");
  add_position(0, bp, NEITHER, 1, true);
  begin_following();
  ASSERT_EQ(run_loop("@+490m <Esc> @+1s <Esc>"), 0);
  end_case();
  auto [t0, r0] = record("*charge_quick    1 0 ");
  auto [t1, r1] = record("*charge_standard 0 0 ");
  ASSERT_GT(capacity_of(r1), 0) << r1;
  const double profile_mah =
      (bp.isource_quick * bp.charge_quick_min + bp.isource_stand * bp.charge_stand_min) / 60.0;
  const double put_in = at(t1).net_mah[0] - at(t0).net_mah[0];
  EXPECT_NEAR(put_in, profile_mah, 0.02 * profile_mah);
  EXPECT_NEAR(capacity_of(r1), put_in, 0.02 * put_in);
}

enum class Wiring { One, Both, Combined };

class DischargeTest : public EngineFidelityTest, public ::testing::WithParamInterface<Wiring> {};

TEST_P(DischargeTest, TheCapacityInTheFileIsWhatThePackGave) {
  const Wiring w = GetParam();
  sim::ChannelSetup small = pack("nimh", 6, 1000, 0.6);
  switch (w) {
    case Wiring::One: open_test(scenario_of(small)); break;
    case Wiring::Both: open_test(scenario_of(small, pack("nicd", 4, 600, 0.8))); break;
    case Wiring::Combined: open_test(scenario_of(pack("nimh", 6, 2000, 0.6), combined_side())); break;
  }
  BatteryProfile bp = example("nimh2000.bap");
  if (w == Wiring::Combined) bp.iload = 2000;
  add_position(0, bp, w == Wiring::Combined ? 1 : NEITHER);
  if (w == Wiring::Both) add_position(1, example("nicd1000.bap"));
  begin_following();
  ASSERT_EQ(run_loop("@+70m <Esc> @+1s <Esc>"), 0);
  end_case();
  for (int p = 0; p < test->chan_count; ++p) {
    const int ch = test->Active[static_cast<std::size_t>(p)].channel;
    const std::string ch_text = std::to_string(ch) + " ";
    auto [t0, r0] = record("*discharge       1 " + ch_text);
    auto [t1, r1] = record("*discharge       0 " + ch_text);
    ASSERT_EQ(r1.find("f_exit"), std::string::npos) << r1;
    double gave = at(t0).net_mah[ch] - at(t1).net_mah[ch];
    if (w == Wiring::Combined) gave += at(t0).net_mah[1] - at(t1).net_mah[1];
    ASSERT_GT(gave, 100) << p;
    EXPECT_NEAR(capacity_of(r1), gave, 0.02 * gave) << p;
  }
}

INSTANTIATE_TEST_SUITE_P(Wirings, DischargeTest,
                         ::testing::Values(Wiring::One, Wiring::Both, Wiring::Combined));

TEST_F(EngineFidelityTest, AConstantVoltageChargeFillsALeadAcidPack) {
  open_test(*sim::builtin_scenario("lead-6x7000"));
  BatteryProfile bp = example("lead7000.bap");
  add_position(0, bp, NEITHER, 1, true);
  begin_following();
  ASSERT_EQ(run_loop("@+16h <Esc> @+1s <Esc>"), 0);
  end_case();
  auto [tq, rq] = record("*charge_quick    0 0 ");
  EXPECT_EQ(rq, " fv_exit");
  auto [ts, rs] = record("*charge_standard 0 0 ");
  EXPECT_TRUE(rs.rfind(" i_exit cap", 0) == 0 || rs.rfind(" t_exit cap", 0) == 0) << rs;
  EXPECT_GE(at(ts).soc[0], 0.95);
  // After the quick charge the slow regulation (5 mA per 27 s) lets the
  // voltage overshoot the float voltage for a while, and brings it back
  // within its dead band (0.05 V): minute means of the readings.
  const double target = 6 * bp.float_charge;
  double highest = 0;
  std::uint32_t back = 0;
  for (std::uint32_t t = tq; t + 60 < ts; t += 60) {
    double mean = 0;
    for (std::uint32_t k = t; k < t + 60; ++k) mean += at(k).reading / 60.0;
    highest = std::max(highest, mean);
    if (!back && mean <= target + 0.05 && highest > target + 0.05) back = t + 60 - tq;
  }
  EXPECT_LT(highest, target + 1.0);
  EXPECT_GT(back, 0u);
  EXPECT_LT(back, 3u * 3600);
  RecordProperty("overshoot_mv", static_cast<int>((highest - target) * 1000));
  RecordProperty("overshoot_s", static_cast<int>(back));
}

class HotUnitTest : public EngineFidelityTest, public ::testing::WithParamInterface<sim::FaultKind> {};

TEST_P(HotUnitTest, BringsTheLoadDownAndKeepsTheHeatSinkNearItsLimit) {
  sim::Scenario s = scenario_of(pack("nimh", 6, 4000, 1.0));
  s.faults.push_back(fault_from_now(GetParam(), 600, -1, 45));
  open_test(s);
  BatteryProfile bp = example("nimh2000.bap");
  bp.iload = 1500;
  add_position(0, bp);
  begin_following();
  ASSERT_EQ(run_loop("@+90m <Esc> @+1s <Esc>"), 0);
  const std::int16_t fan_on = test->fan_on;
  end_case();
  ASSERT_GE(records("*load_change_ot 0 ").size(), 3u);
  const FanRecord& fan = test->unit_analyzer().cal.measured.fan[0];
  const double limit = fan_on ? fan.fan_overtemp_limit : test->unit_analyzer().cal.measured.overtemp_limit[0];
  double highest = 0;
  for (const auto& [t, p] : log) highest = std::max(highest, p.heat_sink[0]);
  EXPECT_LT(highest, std::max<double>(limit, fan.fan_overtemp_limit) + 15);
  // Settled: near its limit, no longer rising, the load still on.
  const PackSecond& late = at(80 * 60);
  const PackSecond& end = at(90 * 60 - 5);
  EXPECT_LT(end.heat_sink[0], limit + 2);
  EXPECT_LT(end.heat_sink[0], late.heat_sink[0] + 0.5);
  EXPECT_GT(end.load_ma[0], 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, HotUnitTest,
                         ::testing::Values(sim::FaultKind::HotAmbient, sim::FaultKind::FanFailed),
                         [](const auto& info) { return std::string(sim::fault_kind_name(info.param)); });

class UnitOffTest : public EngineFidelityTest, public ::testing::WithParamInterface<sim::FaultKind> {};

TEST_P(UnitOffTest, InEveryPhaseTheTestGoesOnWhereItWas) {
  // A cycle of about 2.1 h: discharge to ~2900 s, a minute's rest, 40 min
  // of quick and 40 min of standard charge, then trickle.
  BatteryProfile bp;
  bp.n_cells = 4;
  bp.cell_co_vpc = 1.05f;
  bp.iload = 500;
  bp.period_dis = 10;
  bp.period_charge = 30;
  bp.charge_type = CHARGE_TIMED;
  bp.recover_sec = 60;
  bp.charge_quick_min = 40;
  bp.charge_stand_min = 40;
  bp.isource_quick = 330;
  bp.isource_stand = 100;
  bp.isource_trick = 20;
  const int windows[] = {1000, 4000, 6500, 8500};
  const std::int16_t states[] = {STATE_DISCHARGE, STATE_QUICK, STATE_STANDARD, STATE_TRICKLE};
  sim::Scenario s = scenario_of(pack("nicd", 4, 1000, 0.4));
  for (int w : windows) s.faults.push_back(fault_from_now(GetParam(), w, w + 120));
  const Micros opened = clock().now();
  open_test(s);
  add_position(0, bp);
  begin_following();
  ASSERT_EQ(run_loop("@+165m <Esc> @+1s <Esc>"), 0);
  end_case();
  const auto off = records("**zel_shut_off!!!");
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // The window in the test's time.
    const std::uint32_t w = static_cast<std::uint32_t>((opened - start_us) / MICROS_PER_SECOND + windows[i]);
    ASSERT_EQ(at(w + 60).reading, NO_READING);
    int in_window = 0;
    for (const auto& r : off) {
      std::uint32_t t = static_cast<std::uint32_t>(std::stoul(r.substr(17)));
      in_window += t + 2 >= w && t <= w + 122;
    }
    EXPECT_GE(in_window, 115);
    // Back: the phase goes on with its current (the pack's mean over ten
    // minutes).
    const double ma = (at(w + 1000).net_mah[0] - at(w + 400).net_mah[0]) * 6;
    switch (states[i]) {
      case STATE_DISCHARGE: EXPECT_NEAR(ma, -500, 15); break;
      case STATE_QUICK: EXPECT_NEAR(ma, 330, 15); break;
      case STATE_STANDARD: EXPECT_NEAR(ma, 100, 10); break;
      default: EXPECT_NEAR(ma, 20, 5); break;
    }
  }
  EXPECT_EQ(records("*discharge       0 0 ").size(), 1u);
  EXPECT_EQ(record("*charge_quick    0 0 ").second, " to_exit");
  EXPECT_EQ(records("*charge_trickle  1 0 ").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Faults, UnitOffTest,
                         ::testing::Values(sim::FaultKind::SwitchedOff, sim::FaultKind::Unplugged),
                         [](const auto& info) { return std::string(sim::fault_kind_name(info.param)); });

}  // namespace
}  // namespace zel::test
