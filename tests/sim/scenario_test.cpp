#include <gtest/gtest.h>

#include "sim/scenario.h"

namespace zel::sim {
namespace {

TEST(ScenarioTest, ReadsEverySection) {
  std::string error;
  auto s = parse_scenario(R"(# a test bench
name = bench
[unit]
fan = no
ad_bits = 8
channels = different
high_current = 2
power_supply = 15101
ambient = 25
[channel 1]
chemistry = lead
cells = 6
capacity = 7000
soc = 0.2
leads = 0.05
weak_cell = 3 0.8 0.1
[channel 2]
shorted = yes
leads = 0.1
[fault]
kind = unplugged
start = 10s
end = 2m
[fault]
kind = hot_ambient
start = 1h
value = 55
)",
                          &error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->name, "bench");
  EXPECT_FALSE(s->unit.fan);
  EXPECT_EQ(s->unit.ad_bits, 8);
  EXPECT_TRUE(s->unit.channels_differ);
  EXPECT_EQ(s->unit.high_current_for, 1);
  EXPECT_EQ(s->unit.power_supply, 15101);
  const auto& c = s->channels[0];
  EXPECT_EQ(c.battery, ChannelSetup::Battery::Pack);
  EXPECT_EQ(c.chemistry, "lead");
  EXPECT_DOUBLE_EQ(c.soc, 0.2);
  ASSERT_TRUE(c.weak_cell);
  EXPECT_EQ(c.weak_cell->index, 2);
  EXPECT_TRUE(s->channels[1].shorted);
  ASSERT_EQ(s->faults.size(), 2u);
  EXPECT_EQ(s->faults[0].start, 10'000'000);
  EXPECT_EQ(s->faults[0].end, 120'000'000);
  EXPECT_EQ(s->faults[1].kind, FaultKind::HotAmbient);
  EXPECT_EQ(s->faults[1].end, FOREVER);
  EXPECT_DOUBLE_EQ(s->faults[1].value, 55);
}

TEST(ScenarioTest, ErrorsNameTheLine) {
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {"[unit]\nad_bits = 12\n", "2: ad_bits must be 8 or 10"},
      {"[channel 3]\n", "1: unknown section [channel 3]"},
      {"fan = yes\n", "1: \"fan\" outside a section"},
      {"[unit]\nwhat = 1\n", "2: unknown key \"what\" in [unit]"},
      {"[channel 1]\nsoc = 1.5\n", "2: soc must be 0 to 1"},
      {"[fault]\nstart = 5\n", "1: a [fault] needs a kind"},
      {"[fault]\nkind = melt\n", "2: unknown fault kind \"melt\""},
      {"[fault]\nkind = stuck_busy\nstart = 5m\nend = 1m\n[unit]\n", "1: a fault must end after it starts"},
      {"[unit\n", "1: a section line must end in ]"},
      {"[channel 1]\nleads\n", "2: expected key = value"},
      {"[unit]\nseed = 4294967296\n", "2: seed must be 0 to 4294967295"},
      {"[unit]\nseed = 99999999999999999999\n", "2: seed must be 0 to 4294967295"},
      {"[channel 1]\nchemistry = lion\n", "2: chemistry must be nicd, nimh, nimh-lsd or lead"},
      {"[channel 1]\nspread = 21\n", "2: spread must be 0 to 20 %"},
      {"[channel 1]\nspread = -1\n", "2: spread must be 0 to 20 %"},
      {"[channel 1]\nstate =\n", "2: state must name a file (at most 255 characters)"},
      {"[channel 1]\nstate = " + std::string(256, 'x') + "\n", "2: state must name a file (at most 255 characters)"},
      {"[channel 1]\nvolts = 5\nstate = a.state\n", "3: state belongs to a pack (battery = pack)"},
      {"[channel 1]\nchemistry = nimh\nstate = a.state\n[channel 2]\nchemistry = nicd\nstate = a.state\n",
       "6: both packs name the state file a.state"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(parse_scenario(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(ScenarioTest, AHotAmbientStaysWithinTheAirsRange) {
  auto with_value = [](const std::string& value) {
    return "[fault]\nkind = hot_ambient\nstart = 1s\nend = never\nvalue = " + value + "\n";
  };
  for (const char* bad : {"1e38", "-1e38", "4294967296", "-300", "80.5", "-41", "inf", "nan", "hot"}) {
    std::string error;
    EXPECT_FALSE(parse_scenario(with_value(bad), &error)) << bad;
    EXPECT_EQ(error, "5: value must be -40 to 80") << bad;
  }
  for (double good : {-40.0, 45.0, 80.0}) {
    std::string error;
    auto s = parse_scenario(with_value(std::to_string(good)), &error);
    ASSERT_TRUE(s) << error;
    EXPECT_DOUBLE_EQ(s->faults.at(0).value, good);
  }
}

TEST(ScenarioTest, PacksWithAHistoryAndCellsThatDiffer) {
  std::string error;
  auto s = parse_scenario("[unit]\nseed = 9\n[channel 1]\nchemistry = NiMH-LSD\ncells = 4\ncapacity = 1900\n"
                          "spread = 3.5\nstate = packs/lsd.state\n[channel 2]\nchemistry = nicd\n",
                          &error);
  ASSERT_TRUE(s) << error;
  const ChannelSetup& c = s->channels[0];
  EXPECT_EQ(c.chemistry, "nimh-lsd");
  EXPECT_DOUBLE_EQ(c.spread, 0.035);
  EXPECT_EQ(c.state_file, "packs/lsd.state");
  EXPECT_FALSE(c.state);  // named, not read
  EXPECT_DOUBLE_EQ(s->channels[1].spread, DEFAULT_SPREAD);
  const PackSpec p = pack_spec_for(c, 20, pack_seed(s->unit, 0));
  EXPECT_EQ(p.chemistry, Chemistry::nimh_lsd);
  EXPECT_DOUBLE_EQ(p.spread, 0.035);
  // Each channel's pack differs in its own way, the same for a seed.
  EXPECT_NE(pack_seed(s->unit, 0), pack_seed(s->unit, 1));
  EXPECT_EQ(pack_seed(s->unit, 1), pack_seed(parse_scenario("[unit]\nseed = 9\n", &error)->unit, 1));
}

TEST(ScenarioTest, BuiltInsAndFiles) {
  for (const auto& name : builtin_scenario_names()) EXPECT_TRUE(builtin_scenario(name)) << name;
  EXPECT_EQ(default_scenario().channels[0].battery, ChannelSetup::Battery::Pack);
  std::string error;
  EXPECT_TRUE(load_scenario("lead-6x7000", &error));
  EXPECT_FALSE(load_scenario("/no/such/scenario", &error));
  EXPECT_EQ(error, "/no/such/scenario: cannot be read, and it is no built-in scenario");
}

}  // namespace
}  // namespace zel::sim
