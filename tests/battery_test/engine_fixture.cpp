#include "engine_fixture.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "measure/ad_interface.h"
#include "profile/profile_file.h"
#include "shell/unit_ports.h"
#include "sim/simulated_unit.h"

namespace zel::test {

sim::ChannelSetup pack(const char* chemistry, int cells, double mah, double soc) {
  sim::ChannelSetup c;
  c.battery = sim::ChannelSetup::Battery::Pack;
  c.chemistry = chemistry;
  c.cells = cells;
  c.capacity_mah = mah;
  c.soc = soc;
  return c;
}

sim::Scenario scenario_of(const sim::ChannelSetup& ch1, const sim::ChannelSetup& ch2) {
  sim::Scenario s = sim::default_scenario();
  s.channels = {ch1, ch2};
  return s;
}

void EngineTest::TearDown() {
  if (test) test->results.close();
  test.reset();
  SimUnitTest::TearDown();
}

void EngineTest::open_test(const sim::Scenario& s) {
  use_scenario(s);
  settings->PeriodState = static_cast<std::uint16_t>(period_state);
  test = std::make_unique<BatteryTest>(false);
  ASSERT_EQ(test->ok, 1);
  BatteryTest& t = *test;
  Analyzer& a = t.unit_analyzer();
  t.unit = a.establish_communication();
  t.last_trickle = -1;
  for (int k = 0; k < NUM_CHAN; ++k) {
    ChannelAux& x = t.aux[static_cast<std::size_t>(k)];
    x = ChannelAux{};
    x.temp_limit = a.cal.measured.overtemp_limit[static_cast<std::size_t>(k)];
    a.set_charge(k, ChargeBy::IdealMa, 0);
  }
  t.fan_present = a.cal.measured.fan_installed == 1 ? 1 : 0;
  results_path = "ENGINE.ZEL";
  std::remove(results_path.c_str());
  ASSERT_EQ(t.results.open_new(results_path), ResultsFile::OpenResult::Opened);
}

BatteryProfile EngineTest::example(const std::string& name) {
  ProfileHolder holder(test->unit_analyzer());
  EXPECT_EQ(read_profile(holder, std::string(ZEL_SOURCE_DIR) + "/data/" + name), 0) << name;
  return holder.profile;
}

int EngineTest::add_position(int channel, const BatteryProfile& profile, int combined, int cycles,
                             bool just_charge) {
  BatteryTest& t = *test;
  Analyzer& a = t.unit_analyzer();
  const int p = t.chan_count++;
  ActiveChannel& A = t.Active[static_cast<std::size_t>(p)];
  A = ActiveChannel{};
  A.channel = static_cast<std::int16_t>(channel);
  A.combined = static_cast<std::int16_t>(combined);
  A.profile_owner = std::make_unique<ProfileHolder>(a);
  A.profile_owner->profile = profile;
  A.BP = &A.profile_owner->profile;
  if (p == 0) {
    const auto& load = a.cal.ideal.load[static_cast<std::size_t>(channel)];
    t.load_step = static_cast<std::uint16_t>(load[2] - load[1]);
  }
  A.iload = profile.iload;
  A.cycles = static_cast<std::uint16_t>(cycles);
  A.n_cells = static_cast<std::uint16_t>(profile.n_cells);
  A.cutoff = profile.cell_co_vpc;
  std::unique_ptr<CycleRecord>* link = &A.cycle_list;
  for (int n = 1; n <= cycles; ++n) {
    *link = std::make_unique<CycleRecord>();
    (*link)->number = static_cast<std::int16_t>(n);
    link = &(*link)->next;
  }
  A.cycle_current_ptr = A.cycle_list.get();
  if (cycles == 0)
    A.state = profile.charge_type == CHARGE_NONE ? STATE_DONE : STATE_TRICKLE;
  else if (just_charge)
    A.state = profile.charge_type == CHARGE_NONE ? STATE_DONE : STATE_QUICK;
  else
    A.state = STATE_DISCHARGE;
  A.write_period = profile.period_dis;
  A.voltage = a.measure_battery(combined == NEITHER ? channel : BOTH_CHANNELS, RangeMode::Auto, 0);
  A.bs = std::make_unique<BatteryState>();
  compute_battery_state(t, p, *A.bs);
  return p;
}

void EngineTest::start() {
  BatteryTest& t = *test;
  t.unit_analyzer().reset_analyzer(0);
  ASSERT_TRUE(t.results.start());
  t.results.out() << "\n*battery_test 1 0\n";
  t.elapsed = 0;
  t.fan_on = 0;
  timers_ = TaskTimers{};
  timers_.state.period = period_state;
  timers_.calc.period = 4;
  timers_.float_task.period = 27;
  timers_.over_x.period = 3;
  // The test starts on a second boundary.
  start_us_ = clock().now();
  next_tick_ = tick_start(tick_index(start_us_) + 1);
  prev_elapsed_ = 0;
  first_pass_ = true;
  tick_count_ = 0;
}

std::uint32_t EngineTest::run(std::uint32_t seconds, const std::function<bool()>& done) {
  BatteryTest& t = *test;
  Analyzer& a = t.unit_analyzer();
  const std::uint32_t until = t.elapsed + seconds;
  const std::uint32_t from = t.elapsed;
  while (t.elapsed < until) {
    clock().wait_until(next_tick_, -1);
    next_tick_ = tick_start(tick_index(clock().now()) + 1);
    if (++tick_count_ % 2 != 0) continue;
    a.share_charger(NEITHER, 0);
    t.beep_for(0, 0);
    t.elapsed = static_cast<std::uint32_t>((clock().now() - start_us_) / MICROS_PER_SECOND);
    const std::uint32_t delta = t.elapsed - prev_elapsed_;
    if (delta == 0) continue;
    prev_elapsed_ = t.elapsed;
    if (t.msg_timeout > 0 && --t.msg_timeout == 0) t.clear_message();
    int entered = 0, busy = 0;
    TaskTimer& st = timers_.state;
    st.accumulator += delta;
    if (st.accumulator >= st.period || first_pass_) {
      for (int p = 0; p < t.chan_count; ++p) entered += channel_step(t, p, st.accumulator, 0);
      st.accumulator = 0;
      first_pass_ = false;
    }
    std::uint32_t write_period = 0;
    for (int p = 0; p < t.chan_count; ++p) {
      std::uint32_t w = t.Active[static_cast<std::size_t>(p)].write_period;
      if (w != 0 && (write_period == 0 || w < write_period)) write_period = w;
    }
    timers_.calc.period = write_period != 0 && write_period < 4 ? write_period : 4;
    TaskTimer& calc = timers_.calc;
    calc.accumulator += delta;
    if (calc.accumulator >= calc.period) {
      ++busy;
      for (int p = 0; p < t.chan_count; ++p) update_calc(t, p, 0);
      calc.accumulator = 0;
    }
    TaskTimer& fl = timers_.float_task;
    fl.accumulator += delta;
    if (fl.accumulator >= fl.period) {
      ++busy;
      for (int p = 0; p < t.chan_count; ++p) float_charge(t, p);
      fl.accumulator = 0;
    }
    TaskTimer& ox = timers_.over_x;
    ox.accumulator += delta;
    if ((ox.accumulator >= ox.period && entered == 0 && busy == 0) || ox.accumulator > 9) {
      check_over_x(t, ox.accumulator);
      ox.accumulator = 0;
    }
    if (done && done()) break;
  }
  return t.elapsed - from;
}

void EngineTest::end_test() {
  BatteryTest& t = *test;
  for (int p = 0; p < t.chan_count; ++p) channel_step(t, p, timers_.state.accumulator, 1);
  t.results.out() << "*battery_test 0 " << t.elapsed << "\n\n";
}

std::string EngineTest::results() const {
  std::ifstream in(results_path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> EngineTest::records(const std::string& prefix) const {
  std::vector<std::string> out;
  std::istringstream in(results());
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

sim::UnitModel& EngineTest::model() { return *unit().model(); }

}  // namespace zel::test
