#include <gtest/gtest.h>

#include <functional>

#include "profile/autocompletion.h"
#include "profile/profile_checks.h"
#include "ui/console_helpers.h"
#include "profile_fixture.h"

namespace zel {
namespace {

class AutocompletionTest : public test::ProfileTest {};

// What autocompletion fills in.
struct Filled {
  std::uint16_t iload, period_dis;
  std::int16_t charge_type;
  std::uint16_t isource_quick, charge_quick_min, isource_stand, charge_stand_min, isource_trick,
      period_charge;
};

struct AutoCase {
  const char* name;
  float source_ma;  // the charge source of both channels; 0: the unit's own (1200 mA)
  std::int16_t cell_type, charge_type, n_combined;
  std::int32_t rated_cap;
  std::uint16_t current_limit;
  const char* keys;
  Filled expect;
};

TEST_F(AutocompletionTest, FillsTheProfileFromCellTypeCapacityAndUnit) {
  const AutoCase cases[] = {
      // The user chooses between timed and peak: 1200 mA > 330 mA.
      {"NiCd 1000 timed", 0, NICD, CHARGE_NONE, 1, 1000, 0, "A",
       {500, 10, CHARGE_TIMED, 330, 182, 100, 300, 20, 30}},
      {"NiCd 1000 timed by Enter", 0, NICD, CHARGE_NONE, 1, 1000, 0, "<Enter>",
       {500, 10, CHARGE_TIMED, 330, 182, 100, 300, 20, 30}},
      {"NiCd 1000 peak", 0, NICD, CHARGE_NONE, 1, 1000, 0, "C",
       {500, 10, CHARGE_PEAK, 64000, 75, 100, 300, 20, 30}},
      {"NiCd 1000 already peak", 0, NICD, CHARGE_PEAK, 1, 1000, 0, "",
       {500, 10, CHARGE_PEAK, 64000, 75, 100, 300, 20, 30}},
      {"NiCd 1000 already timed", 0, NICD, CHARGE_TIMED, 1, 1000, 0, "",
       {500, 10, CHARGE_TIMED, 330, 182, 100, 300, 20, 30}},
      // A source no larger than capacity × 0.33 only charges timed.
      {"NiCd 4000 on 1200", 0, NICD, CHARGE_PEAK, 1, 4000, 0, "",
       {2000, 10, CHARGE_TIMED, 1200, 200, 400, 300, 80, 60}},
      // NiMH: no quick charge to speak of, a standard and a trickle phase.
      {"NiMH 2000", 0, NIMH, CHARGE_PEAK, 1, 2000, 0, "",
       {1000, 10, CHARGE_TIMED, 1, 0, 200, 900, 40, 60}},
      {"Lead acid 7000 on 2800", 2800, LEAD_ACID, CHARGE_NONE, 1, 7000, 0, "",
       {700, 70, CHARGE_VOLTAGE, 2800, 225, 140, 2880, 700, 15}},
      {"Lead acid 7000 on 3000", 3000, LEAD_ACID, CHARGE_NONE, 1, 7000, 0, "",
       {700, 70, CHARGE_VOLTAGE, 2800, 225, 140, 2880, 700, 15}},
      // A current limit caps every current but peak's full on.
      {"NiCd 2000 limit 125", 0, NICD, CHARGE_NONE, 1, 2000, 125, "",
       {1000, 10, CHARGE_TIMED, 125, 960, 125, 480, 40, 120}},
      {"NiCd 300 peak limit 125", 0, NICD, CHARGE_PEAK, 1, 300, 125, "",
       {200, 10, CHARGE_PEAK, 64000, 22, 30, 300, 6, 30}},
      {"Lead acid 7000 limit 125", 0, LEAD_ACID, CHARGE_NONE, 1, 7000, 125, "",
       {700, 70, CHARGE_VOLTAGE, 125, 5040, 125, 2880, 125, 360}},
      // Combined channels share the load; the source doubles.
      {"NiCd 1000 combined", 0, NICD, CHARGE_NONE, 2, 1000, 0, "A",
       {500, 10, CHARGE_TIMED, 330, 182, 100, 300, 20, 30}},
      {"Lead acid 14000 combined", 0, LEAD_ACID, CHARGE_NONE, 2, 14000, 0, "",
       {1400, 70, CHARGE_VOLTAGE, 2400, 525, 280, 2880, 1400, 30}},
      // A share of 0 mA leaves the rest to the next channel (it used to
      // ask for 0 mA for ever).
      {"NiCd 102 combined", 0, NICD, CHARGE_TIMED, 2, 102, 0, "",
       {100, 6, CHARGE_TIMED, 34, 180, 10, 306, 2, 30}},
  };
  for (const AutoCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.source_ma != 0)
      charge_source(c.source_ma);
    else
      remove_file("ZEL.CAL");
    ProfileHolder& h = open();
    h.current_limit = c.current_limit;
    BatteryProfile& p = h.profile;
    p.cell_type = c.cell_type;
    p.charge_type = c.charge_type;
    p.n_combined = c.n_combined;
    p.rated_cap = c.rated_cap;
    type(c.keys);
    ASSERT_EQ(autocomplete_profile(h), 1);
    EXPECT_EQ(keys().keys_left(), 0u);
    Filled got{p.iload, p.period_dis, p.charge_type, p.isource_quick, p.charge_quick_min,
               p.isource_stand, p.charge_stand_min, p.isource_trick, p.period_charge};
    EXPECT_EQ(got.iload, c.expect.iload);
    EXPECT_EQ(got.period_dis, c.expect.period_dis);
    EXPECT_EQ(got.charge_type, c.expect.charge_type);
    EXPECT_EQ(got.isource_quick, c.expect.isource_quick);
    EXPECT_EQ(got.charge_quick_min, c.expect.charge_quick_min);
    EXPECT_EQ(got.isource_stand, c.expect.isource_stand);
    EXPECT_EQ(got.charge_stand_min, c.expect.charge_stand_min);
    EXPECT_EQ(got.isource_trick, c.expect.isource_trick);
    EXPECT_EQ(got.period_charge, c.expect.period_charge);
    EXPECT_EQ(h.changed, 1);
    EXPECT_EQ(p.recover_sec, 600);
    EXPECT_EQ(p.rload, 0.0f);
    const bool lead = c.cell_type == LEAD_ACID;
    EXPECT_EQ(p.cell_co_vpc, lead ? 1.8f : 1.05f);
    EXPECT_EQ(p.cell_fc_vpc, lead ? 2.2f : 1.35f);
    EXPECT_EQ(p.float_charge, lead ? 2.4f : 1.6f);
    EXPECT_EQ(p.float_trick, lead ? 2.275f : 1.5f);
    if (p.charge_type == CHARGE_PEAK) {
      EXPECT_EQ(p.delta_peak_v, 0.01f);
      EXPECT_EQ(p.inflection, 1);
      EXPECT_EQ(p.delta_peak_min_sec, std::min(180, p.charge_quick_min * 10));
    }
    holder.reset();
    analyzer.reset();
  }
}

TEST_F(AutocompletionTest, TheTimedOrPeakChoiceOffersNoChargingToo) {
  ProfileHolder& h = open();
  h.profile.cell_type = NICD;
  h.profile.rated_cap = 1000;
  type("D");
  ASSERT_EQ(autocomplete_profile(h), 1);
  EXPECT_EQ(h.profile.charge_type, CHARGE_NONE);
  EXPECT_TRUE(on_screen("Your choice:\n"));
  EXPECT_TRUE(on_screen("\n  A. Constant current timed (NiCd, NiMH)\n"
                        "  C. Peak charge (NiCd [NiMh])\n"
                        "  D. No Charging\nSelect:"))
      << screen_text();
  EXPECT_FALSE(on_screen("  B. "));
}

TEST_F(AutocompletionTest, TheSamplePeriodRules) {
  const unsigned in[] = {0, 1, 4, 5, 6, 7, 9, 10, 14, 29, 30, 31, 57, 59, 60, 61, 119, 120, 403};
  const unsigned dis[] = {1, 1, 4, 4, 6, 6, 8, 10, 10, 25, 30, 30, 50, 50, 60, 60, 110, 120, 400};
  const unsigned chg[] = {1, 1, 4, 4, 6, 6, 8, 10, 10, 25, 30, 30, 30, 30, 60, 60, 60, 120, 360};
  for (std::size_t i = 0; i < std::size(in); ++i) {
    EXPECT_EQ(discharge_period_rule(in[i]), dis[i]) << in[i];
    EXPECT_EQ(charge_period_rule(in[i]), chg[i]) << in[i];
  }
}

TEST_F(AutocompletionTest, RidiculousSetupsAndSmallBatteriesAreRefused) {
  ProfileHolder& h = open();
  // (C / 120) × 60 beyond 16 bits.
  h.profile.cell_type = NICD;
  h.profile.rated_cap = 131160;
  EXPECT_EQ(autocomplete_profile(h), -1);
  EXPECT_TRUE(on_screen("Autocompletion unable to handle ridiculous setups."));
  EXPECT_TRUE(on_screen("Work it our manually."));
  EXPECT_TRUE(pending_pause());
  EXPECT_EQ(h.changed, 0);
  clear_screen(ClearMode::DropPause);
  // Values worked out wide that no field can hold are refused the same way
  // instead of wrapping: a load of 65579 mA, a quick charge of 120000 min.
  for (std::int32_t cap : {131100, 131072}) {
    h.profile.rated_cap = cap;
    EXPECT_EQ(autocomplete_profile(h), -1) << cap;
  }
  h.profile.rated_cap = 2000;
  h.profile.charge_type = CHARGE_TIMED;
  h.current_limit = 1;
  EXPECT_EQ(autocomplete_profile(h), -1);
  EXPECT_EQ(h.profile.isource_quick, 1);  // what was filled in before stays
  h.current_limit = 0;
  clear_screen(ClearMode::DropPause);
  screen().clear();

  // Too small to peak charge: 1.5 × 20 × 60 / 1200 is below 2 minutes.
  h.profile.rated_cap = 20;
  h.profile.charge_type = CHARGE_PEAK;
  h.profile.desc = "tiny";
  EXPECT_EQ(autocomplete_profile(h), -1);
  EXPECT_TRUE(on_screen(" Can't peak charge such a small battery!"));
  EXPECT_TRUE(pending_pause());
  EXPECT_EQ(h.profile, BatteryProfile{});
  EXPECT_EQ(h.changed, 0);
}

TEST_F(AutocompletionTest, AsksForWhatItNeedsAndStopsAtEsc) {
  ProfileHolder& h = open();
  type("B @+1s 2000 <Enter>");
  ASSERT_EQ(autocomplete_profile(h), 1);
  EXPECT_EQ(h.profile.cell_type, NIMH);
  EXPECT_EQ(h.profile.rated_cap, 2000);
  EXPECT_TRUE(on_screen("For autocompletion to work you must enter the cell rated capacity."));

  for (const char* script : {"<Esc>", "A <Esc>", "Z @+1s <Esc>", "A 0 <Enter> @+1s <Esc>"}) {
    SCOPED_TRACE(script);
    reset_profile(h);
    type(script);
    EXPECT_EQ(autocomplete_profile(h), -1);
    EXPECT_EQ(h.changed, 0);
    EXPECT_EQ(h.profile.rated_cap, 0);
    EXPECT_EQ(h.profile.iload, 0);
  }
  // Esc at the timed-or-peak choice keeps what was already filled in.
  reset_profile(h);
  h.profile.cell_type = NICD;
  h.profile.rated_cap = 1000;
  type("<Esc>");
  EXPECT_EQ(autocomplete_profile(h), -1);
  EXPECT_TRUE(on_screen("This battery pack can be either peak charged or"));
  EXPECT_EQ(h.profile.iload, 500);
  EXPECT_EQ(h.profile.charge_type, CHARGE_NONE);
  EXPECT_EQ(h.changed, 0);
}

TEST_F(AutocompletionTest, ChannelsThatDifferAreChosenByTheUser) {
  sim::FactoryOptions differ;
  differ.channels_differ = true;
  write_calibration([](sim::FactoryCalibration& c) { c.channel[1].isource = {1000, 1000}; }, differ);
  ProfileHolder& h = open();
  // A channel the profile names is taken as it is.
  EXPECT_EQ(load_channel(h, 1), 1);
  EXPECT_EQ(charge_channel(h, 0), 0);
  EXPECT_FALSE(on_screen("not identical"));

  type("3 <Enter> 2 <Enter>");
  EXPECT_EQ(load_channel(h, ANY_CHANNEL), 1);
  EXPECT_TRUE(on_screen("Since the channels on your ZEL are not identical, you must"));
  EXPECT_EQ(h.profile.chan, 1);
  EXPECT_EQ(charge_channel(h, ANY_CHANNEL), 1);  // the profile's channel now

  h.profile.chan = ANY_CHANNEL;
  type("<Esc>");
  EXPECT_EQ(charge_channel(h, ANY_CHANNEL), NEITHER);
  EXPECT_EQ(h.profile.chan, ANY_CHANNEL);

  // Autocompletion works on the chosen channel's loads: 650 mA is a step of
  // channel 2 only.
  h.profile.cell_type = NICD;
  h.profile.charge_type = CHARGE_TIMED;
  h.profile.rated_cap = 1300;
  type("2 <Enter>");
  ASSERT_EQ(autocomplete_profile(h), 1);
  EXPECT_EQ(h.profile.iload, 650);
  EXPECT_EQ(h.profile.isource_quick, 429);
  h.profile.chan = ANY_CHANNEL;
  type("<Esc>");
  EXPECT_EQ(autocomplete_profile(h), -1);
}

TEST_F(AutocompletionTest, IdenticalChannelsNeedNoQuestion) {
  ProfileHolder& h = open();
  EXPECT_EQ(load_channel(h, ANY_CHANNEL), 0);
  EXPECT_EQ(charge_channel(h, ANY_CHANNEL), 0);
  EXPECT_EQ(h.profile.chan, ANY_CHANNEL);
  // A channel number the unit does not have counts as either channel.
  h.profile.chan = 7;
  EXPECT_EQ(charge_channel(h, ANY_CHANNEL), 0);
  EXPECT_EQ(max_charge_current(h, 0), 1200);
  h.profile.n_combined = 2;
  EXPECT_EQ(max_charge_current(h, 0), 2400);
  h.current_limit = 250;
  EXPECT_EQ(max_charge_current(h, 0), 250);
  h.profile.n_combined = 100;
  h.current_limit = 0;
  EXPECT_EQ(max_charge_current(h, 0), 63999);
}

struct CheckCase {
  std::int16_t cell_type, charge_type;
  float delta_peak_v;
  int result;
  const char* message;  // nullptr: nothing shown
};

TEST_F(AutocompletionTest, CheckProfileRefusesMethodsThatDoNotSuitTheCell) {
  const char* peak_only = "I'm sorry, but you can only peak charge a NiCd or a NiMH cell.";
  const char* voltage_only = "I'm sorry, but you can only constant voltage charge";
  const char* zero = "Careful, a delta peak voltage of 0mV is really not adequate.";
  const CheckCase cases[] = {
      {LEAD_ACID, CHARGE_PEAK, 0.01f, 1, peak_only},
      {CELL_NOT_SET, CHARGE_PEAK, 0.01f, 1, peak_only},
      {NIMH, CHARGE_VOLTAGE, 0.0f, 2, voltage_only},
      {NICD, CHARGE_VOLTAGE, 0.0f, 2, voltage_only},
      {LEAD_ACID, CHARGE_VOLTAGE, 0.0f, 0, nullptr},
      {NICD, CHARGE_PEAK, 0.01f, 0, nullptr},
      {NIMH, CHARGE_TIMED, 0.0f, 0, nullptr},
      {LEAD_ACID, CHARGE_NONE, 0.0f, 0, nullptr},
      // The warning does not refuse.
      {NICD, CHARGE_PEAK, 0.0f, 0, zero},
  };
  ProfileHolder& h = open();
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cell_type << " " << c.charge_type);
    clear_screen(ClearMode::DropPause);
    screen().clear();
    h.profile.cell_type = c.cell_type;
    h.profile.charge_type = c.charge_type;
    h.profile.delta_peak_v = c.delta_peak_v;
    EXPECT_EQ(check_profile(h), c.result);
    EXPECT_EQ(pending_pause(), c.message != nullptr);
    if (c.message) {
      EXPECT_NE(row(1).find(c.message), std::string::npos) << row(1);
      EXPECT_EQ(c.message == zero, on_screen("I suggest 10mV for NiCds, and 4mV for NiMH cells."));
    } else {
      EXPECT_EQ(screen_text().find_first_not_of(" \n"), std::string::npos);
    }
  }

  // A refusal and the warning: the refusal stays until a key, then the
  // warning's page.
  clear_screen(ClearMode::DropPause);
  screen().clear();
  h.profile.cell_type = LEAD_ACID;
  h.profile.charge_type = CHARGE_PEAK;
  h.profile.delta_peak_v = 0.0f;
  EXPECT_THROW(check_profile(h), test::KeysRanOut);
  EXPECT_EQ(row(1), peak_only);
  EXPECT_EQ(row(3), "<hit any key to continue>");
  type("x @+1s");
  EXPECT_EQ(check_profile(h), 1);
  EXPECT_EQ(keys().keys_left(), 0u);
  EXPECT_NE(row(1).find(zero), std::string::npos) << row(1);
  EXPECT_TRUE(pending_pause());
}

}  // namespace
}  // namespace zel
