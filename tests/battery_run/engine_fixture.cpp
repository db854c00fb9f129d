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
