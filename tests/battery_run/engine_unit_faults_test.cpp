// A unit that fails while a test runs: its A/D breaks down, it loses its
// power, it stops taking words, its load does not draw what it is set to.
// Whole tests through the real main loop and the live screen, read back
// against the simulated pack's own state.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "battery_run/main_loop.h"
#include "battery_run/task_periods.h"
#include "display/live_screen.h"
#include "loop_fixture.h"
#include "ui/console_helpers.h"

namespace zel::test {
namespace {

struct PackAt {
  double net_mah = 0;  // into the pack through the channel since the start
  double ma = 0;       // positive into the pack
  std::string message; // the test screen's message line
};

class UnitFaultsTest : public LoopTest {
 protected:
  sim::Fault fault(sim::FaultKind kind, int from_s, int to_s) {
    const Micros now = clock().now();
    return {kind, now + from_s * MICROS_PER_SECOND, to_s < 0 ? FOREVER : now + to_s * MICROS_PER_SECOND, 0};
  }
  // The test on its live screen, with the pack on unit channel `ch`
  // followed second by second.
  void begin_on_screen(int ch) {
    BatteryTest& t = *test;
    t.screen = make_live_screen();
    set_task_periods(t);
    t.unit_analyzer().reset_analyzer(0);
    ASSERT_TRUE(t.results.start());
    start_test(t);
    const Micros start = t.start_us;
    model().on_second([this, start, ch](Micros at) {
      const auto& r = model().channel(ch);
      log[static_cast<std::uint32_t>((at - start) / MICROS_PER_SECOND)] = {r.charged_mah - r.discharged_mah,
                                                                          r.battery_ma, row(24)};
    });
  }
  // The ending, its pause for the user dropped: a case may open another
  // test.
  void end_case() {
    model().on_second({});
    finish();
    clear_screen(ClearMode::DropPause);
  }
  const PackAt& at(std::uint32_t t) const {
    auto it = log.lower_bound(t);
    if (it == log.end()) --it;
    return it->second;
  }
  // The time of a record line beginning with prefix, and the rest.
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
  // The test's second of a fault time given from the case's start.
  std::uint32_t test_second(Micros opened, int s) const {
    return static_cast<std::uint32_t>((opened - test->start_us) / MICROS_PER_SECOND + s);
  }
  std::map<std::uint32_t, PackAt> log;
};

BatteryProfile discharge_profile(std::uint16_t ma) {
  BatteryProfile bp;
  bp.n_cells = 4;
  bp.cell_co_vpc = 1.0f;
  bp.iload = ma;
  bp.period_dis = 10;
  bp.period_charge = 10;
  bp.charge_type = CHARGE_TIMED;
  bp.recover_sec = 60;
  bp.charge_quick_min = 60;
  bp.charge_stand_min = 60;
  bp.isource_quick = 500;
  bp.isource_stand = 100;
  bp.isource_trick = 20;
  return bp;
}

// One failed reading cycle is one error, and the A/D's own message stays on
// the line while the frames are broken, though the heat sinks cannot be
// read either.
TEST_F(UnitFaultsTest, BrokenFramesAreOneErrorAReadingAndKeepTheirMessage) {
  sim::Scenario s = scenario_of(pack("nimh", 4, 2000, 0.8));
  const Micros opened = clock().now();
  s.faults.push_back(fault(sim::FaultKind::BrokenFrames, 300, 360));
  open_test(s);
  add_position(0, discharge_profile(1000));
  begin_on_screen(0);
  ASSERT_EQ(run_loop("@+10m <Esc> @+1s <Esc>"), 0);
  end_case();
  const std::size_t errors = records("**A/D_error ").size();
  EXPECT_GE(errors, 58u);
  EXPECT_LE(errors, 62u);
  EXPECT_EQ(records("**A/D_error 0 ").size(), errors);
  EXPECT_EQ(test->Active[0].ad_errors, errors);
  EXPECT_NE(screen_text().find("There were " + std::to_string(errors) + " erroneous A/D readings on channel 1."),
            std::string::npos);
  std::set<std::string> shown;
  for (std::uint32_t t = test_second(opened, 302); t < test_second(opened, 360); ++t) shown.insert(at(t).message);
  EXPECT_EQ(shown, std::set<std::string>{"A/D malfunction on channel 1"});
  // Not the end of the discharge: it goes on after the fault.
  EXPECT_EQ(test->Active[0].disobeyed, 0);
  EXPECT_EQ(records("*discharge       0 0 ").size(), 1u);
  EXPECT_NE(record("*discharge       0 0 ").second.find("f_exit"), std::string::npos);
}

// A unit without power for 20 s of a 1 A discharge: the file counts what
// flowed, not the seconds around the fault.
TEST_F(UnitFaultsTest, ADischargeCountsOnlyWhatFlowedAroundAPowerLoss) {
  sim::Scenario s = scenario_of(pack("nimh", 4, 300, 0.3));
  const Micros opened = clock().now();
  s.faults.push_back(fault(sim::FaultKind::SwitchedOff, 40, 60));
  open_test(s);
  add_position(0, discharge_profile(1000));
  begin_on_screen(0);
  ASSERT_EQ(run_loop("@+5m <Esc> @+1s <Esc>"), 0);
  end_case();
  ASSERT_FALSE(records("**zel_shut_off!!!").empty());
  auto [t0, r0] = record("*discharge       1 0 ");
  auto [t1, r1] = record("*discharge       0 0 ");
  ASSERT_EQ(r1.find("f_exit"), std::string::npos) << r1;
  ASSERT_GT(t1, test_second(opened, 60));
  const double gave = at(t0).net_mah - at(t1).net_mah;
  ASSERT_GT(gave, 15);
  // Within a second of the load.
  EXPECT_NEAR(capacity_of(r1), gave, 0.3);
  EXPECT_EQ(test->Active[0].disobeyed, 0);
}

// A unit that holds its line busy takes no more words: it goes on doing
// what its last word said. The test switches the channel off within a few
// readings, says so in the file and on the screen and sounds the alarm, and
// counts nothing of what the unit did meanwhile. Once it takes words again
// the channel is off.
TEST_F(UnitFaultsTest, AUnitThatTakesNoWordHasItsChannelSwitchedOff) {
  for (int end_s : {-1, 150}) {
    SCOPED_TRACE(end_s);
    log.clear();
    sim::Scenario s = scenario_of(pack("nicd", 4, 1000, 0.2), pack("nicd", 4, 1000, 0.2));
    const Micros opened = clock().now();
    s.faults.push_back(fault(sim::FaultKind::StuckBusy, 120, end_s));
    open_test(s);
    BatteryProfile bp = discharge_profile(1000);
    add_position(1, bp, NEITHER, 1, true);  // quick charge of 500 mA on channel 2
    begin_on_screen(1);
    ASSERT_EQ(run_loop(end_s < 0 ? "@+150s <Esc> @+1s <Esc>" : "@+250s <Esc> @+1s <Esc>"), 0);
    const std::int16_t state = test->Active[0].state;
    end_case();
    const std::uint32_t stuck = test_second(opened, 120);
    auto [t_off, why] = record("**zel_disobeyed 1 ");
    EXPECT_EQ(why, " busy");
    EXPECT_GT(t_off, stuck);
    EXPECT_LT(t_off, stuck + 30);
    auto [t_q, rq] = record("*charge_quick    0 1 ");
    EXPECT_EQ(t_q, t_off);
    EXPECT_EQ(rq, " f_exit");
    auto [t_s, rs] = record("*charge_standard 0 1 ");
    EXPECT_EQ(t_s, t_off);
    EXPECT_EQ(state, STATE_DONE);
    // What went in while the unit answered: within a second of the charge
    // and what a shared current's count allows.
    auto [t_in, r_in] = record("*charge_quick    1 1 ");
    const double put_in = at(stuck).net_mah - at(t_in).net_mah;
    EXPECT_NEAR(capacity_of(rs), put_in, 0.15 + 0.02 * put_in);
    // The alarm goes on while the unit does not listen.
    int alarms = 0;
    for (const auto& tone : recorded_speaker().tones())
      alarms += tone.hz == 2000 && tone.start >= test->start_us + t_off * MICROS_PER_SECOND;
    EXPECT_GE(alarms, 2);
    if (end_s > 0) {
      // (The unit's time stands still while it is stuck: the pack is
      // followed again once it listens.)
      int shown = 0;
      for (std::uint32_t t = t_off; t < t_off + 30; ++t)
        shown += at(t).message == "ZEL channel 2 does not do what it was told, switching it off!";
      EXPECT_GT(shown, 0);
      // The unit takes the word in force again: the channel is off.
      const std::uint32_t free = test_second(opened, end_s);
      for (std::uint32_t t = free + 10; t < free + 100; t += 10) EXPECT_NEAR(at(t).ma, 0, 5) << t;
    }
    recorded_speaker().clear();
    test.reset();
  }
}

// A load that cannot draw its current (a cell of 1 V: at 1 A the load
// needs 0.33 V and 1 ohm, so it draws about 670 mA) is not the load the word sets: the
// channel is switched off with the currents in the record, and the file
// does not count the current that did not flow.
TEST_F(UnitFaultsTest, ALoadFarFromItsCurrentHasItsChannelSwitchedOff) {
  open_test(scenario_of(source(1.0)));
  BatteryProfile bp = discharge_profile(1000);
  bp.n_cells = 1;
  bp.cell_co_vpc = 0.8f;
  add_position(0, bp);
  begin_on_screen(0);
  ASSERT_EQ(run_loop("@+2m <Esc> @+1s <Esc>"), 0);
  end_case();
  auto [t_off, why] = record("**zel_disobeyed 0 ");
  ASSERT_EQ(why.rfind(" current ", 0), 0u) << why;
  std::istringstream in(why.substr(9));
  double measured = 0, set = 0;
  in >> measured >> set;
  EXPECT_NEAR(set, 1000, 60);
  EXPECT_LT(measured, 0.75 * set);
  EXPECT_LE(t_off, 8u);
  auto [t1, r1] = record("*discharge       0 0 ");
  EXPECT_EQ(t1, t_off);
  EXPECT_NE(r1.find("f_exit"), std::string::npos);
  EXPECT_LT(capacity_of(r1), 0.1);
}

}  // namespace
}  // namespace zel::test
