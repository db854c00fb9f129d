#include <gtest/gtest.h>

#include "profile/profile_prompts.h"
#include "ui/console_helpers.h"
#include "profile_fixture.h"

namespace zel {
namespace {

class ProfilePromptsTest : public test::ProfileTest {
 protected:
  // A fresh screen, so that what a prompt shows can be told apart.
  void fresh() {
    clear_screen(ClearMode::DropPause);
    screen().clear();
  }
};

TEST_F(ProfilePromptsTest, CellType) {
  ProfileHolder& h = open();
  std::int16_t t = CELL_NOT_SET;
  type("b");
  EXPECT_EQ(ask_cell_type(h, t), 0);
  EXPECT_EQ(t, NIMH);
  EXPECT_TRUE(on_screen("  C. Lead Acid or Gel Cell"));
  EXPECT_TRUE(on_screen(" Select cell type: b"));
  type("B");
  EXPECT_EQ(ask_cell_type(h, t), 1);
  type("x c");
  EXPECT_EQ(ask_cell_type(h, t), 0);
  EXPECT_EQ(t, LEAD_ACID);
  EXPECT_EQ(row(1), "Invalid response, try again!");
  type("<Esc>");
  EXPECT_EQ(ask_cell_type(h, t), -1);
  EXPECT_EQ(t, LEAD_ACID);
}

TEST_F(ProfilePromptsTest, ChargeType) {
  ProfileHolder& h = open();
  std::int16_t t = CHARGE_NONE;
  // Timed, peak and no charging, as autocompletion offers them.
  type("<Enter>");
  EXPECT_EQ(ask_charge_type(h, t, true, false, true, false), 0);
  EXPECT_EQ(t, CHARGE_TIMED);
  EXPECT_TRUE(on_screen("Constant current timed (NiCd, NiMH):"));
  EXPECT_FALSE(on_screen("Constant voltage"));
  EXPECT_TRUE(on_screen("No Charging: The batteries are not charged."));
  EXPECT_TRUE(on_screen("This value can be automatically generated."));
  EXPECT_FALSE(on_screen("  D. No Charging"));
  // B is not offered; D always is.
  fresh();
  type("b d");
  EXPECT_EQ(ask_charge_type(h, t, true, false, true, false), 0);
  EXPECT_EQ(t, CHARGE_NONE);
  EXPECT_EQ(row(1), "Invalid response, try again!");
  // With everything offered Enter means nothing.
  fresh();
  type("<Enter> b");
  EXPECT_EQ(ask_charge_type(h, t, true, true, true, true), 0);
  EXPECT_EQ(t, CHARGE_VOLTAGE);
  EXPECT_TRUE(on_screen("  D. No Charging"));
  type("B");
  EXPECT_EQ(ask_charge_type(h, t, true, true, true, true), 1);
  type("<Esc>");
  EXPECT_EQ(ask_charge_type(h, t, true, true, true, true), -1);
  EXPECT_EQ(t, CHARGE_VOLTAGE);
}

TEST_F(ProfilePromptsTest, RatedCapacity) {
  ProfileHolder& h = open();
  std::int32_t cap = 0;
  type("0 <Enter> 9999999999 <Enter> 1500 <Enter>");
  EXPECT_EQ(ask_rated_capacity(h, cap), 0);
  EXPECT_EQ(cap, 1500);
  EXPECT_TRUE(on_screen("Enter cell rated capacity (in mAh): 1500"));
  EXPECT_TRUE(on_screen("Invalid response, try again!"));
  type("1500 <Enter>");
  EXPECT_EQ(ask_rated_capacity(h, cap), 1);
  type("12 <Esc>");
  EXPECT_EQ(ask_rated_capacity(h, cap), -1);
  EXPECT_EQ(cap, 1500);
}

struct CurrentCase {
  std::uint16_t current_limit;
  const char* keys;
  int result;
  std::uint16_t stored;
  bool refused;  // the "not acceptable" message
};

TEST_F(ProfilePromptsTest, ChargeCurrentMenu) {
  const CurrentCase cases[] = {
      {0, "a", 0, 0, false},
      {0, "g", 0, 120, false},
      {0, "H", 0, 1200, false},
      {0, "i", 0, 64000, false},
      {0, "300 <Enter>", 0, 300, false},
      {0, "5000 <Enter>", 0, 1200, true},
      {0, "99999 <Enter> 12 <Enter>", 0, 12, false},  // does not fit: asked again
      {0, "z x 12 <Enter>", 0, 12, false},  // other keys show the menu again
      {0, "<F1> e", 0, 50, false},
      {0, "<Esc>", -1, 777, false},
      {0, "12 <Esc>", -1, 777, false},
      {125, "g", 0, 120, false},
      {125, "h", 0, 125, false},
      {125, "200 <Enter>", 0, 125, true},
      {125, "i", 0, 64000, false},
  };
  ProfileHolder& h = open();
  for (const CurrentCase& c : cases) {
    SCOPED_TRACE(c.keys);
    fresh();
    h.current_limit = c.current_limit;
    std::uint16_t field = 777;
    type(c.keys);
    EXPECT_EQ(ask_charge_current(h, ANY_CHANNEL, true, field, "Enter desired quick charge current "),
              c.result);
    EXPECT_EQ(field, c.stored);
    EXPECT_EQ(on_screen("mA is not acceptable."), c.refused);
    EXPECT_EQ(pending_pause(), c.refused);
    if (c.refused) {
      std::uint16_t m = c.current_limit ? c.current_limit : 1200;
      EXPECT_TRUE(on_screen("Charge current set to " + std::to_string(m) + "mA."));
    }
  }
  fresh();
  h.current_limit = 0;
  std::uint16_t field = 0;
  type("a");
  ask_charge_current(h, ANY_CHANNEL, true, field, "Enter desired trickle charge current ");
  EXPECT_EQ(row(1), "Battery Profile Charge Current:");
  EXPECT_EQ(row(3), "  A. 0mA no charging.");
  EXPECT_EQ(row(10), "  H. 1200mA (maximum current).");
  EXPECT_EQ(row(11), "  I. Maximum current (charger is not pulsed -- used for peak charge)");
  EXPECT_EQ(row(13), "Or enter custom current setting (1mA to 1200mA).");
  EXPECT_EQ(row(14), "This value can be automatically generated.");
  EXPECT_EQ(row(15), "Enter desired trickle charge current");
  // Without the note.
  fresh();
  type("a");
  ask_charge_current(h, ANY_CHANNEL, false, field, "Prompt ");
  EXPECT_EQ(row(14), "");
  EXPECT_EQ(row(15), "Prompt");
}

TEST_F(ProfilePromptsTest, HighCurrentCharging) {
  sim::FactoryOptions high;
  high.high_current = true;
  write_calibration([](sim::FactoryCalibration&) {}, high);
  ProfileHolder& h = open();
  std::uint16_t field = 0;

  h.profile.n_combined = 2;
  type("j");
  EXPECT_EQ(ask_charge_current(h, ANY_CHANNEL, true, field, "p "), -1);
  EXPECT_TRUE(on_screen("Sorry, you can't do a high current charge with combined channels."));
  EXPECT_TRUE(pending_pause());
  h.profile.n_combined = 1;

  // Either channel: one must be chosen, and the other one carries it.
  fresh();
  type("j 3 <Enter> 2 <Enter> 3 <Enter>");
  EXPECT_EQ(ask_charge_current(h, ANY_CHANNEL, true, field, "p "), 0);
  EXPECT_EQ(field, 65003);
  EXPECT_EQ(h.profile.chan, 1);
  EXPECT_TRUE(on_screen("With the battery connected to channel 2,"));
  EXPECT_TRUE(on_screen(" you can now select the programmed charge rate from  channel 1."));
  // Channel 1's measured settings are 1/64 A below the design values.
  EXPECT_TRUE(on_screen(" 1.   1.73 Amperes.  (mirror factor: "));
  EXPECT_TRUE(on_screen("15.   5.23 Amperes.  (mirror factor: "));
  EXPECT_EQ(analyzer->cal.current_ma(1, field, 1), 2234);

  fresh();
  type("j 16 <Enter>");
  EXPECT_EQ(ask_charge_current(h, ANY_CHANNEL, true, field, "p "), -1);
  EXPECT_TRUE(on_screen("Invalid choice."));
  EXPECT_EQ(field, 65003);
  type("x @+1s j <Esc>");
  EXPECT_EQ(ask_charge_current(h, ANY_CHANNEL, true, field, "p "), -1);
  EXPECT_EQ(field, 65003);
}

TEST_F(ProfilePromptsTest, HighCurrentNeedsCalibrationData) {
  ProfileHolder& h = open();
  h.profile.chan = 0;
  std::uint16_t field = 5;
  type("j");
  EXPECT_EQ(ask_charge_current(h, ANY_CHANNEL, true, field, "p "), -1);
  EXPECT_TRUE(on_screen("Sorry, you have no calibration data for high current charging."));
  EXPECT_EQ(field, 5);
}

TEST_F(ProfilePromptsTest, DischargeLoadMenu) {
  write_calibration([](sim::FactoryCalibration& c) { c.channel[1].max_load_current = 600; });
  ProfileHolder& h = open();
  BatteryProfile& p = h.profile;
  p.ext_switch = 3;
  p.ext_iamp = {1, 2};
  std::uint16_t& iload = p.iload;
  float& rload = p.rload;
  const char* prompt = "Enter the load to be used during the battery test ";

  // Channel 2 stops at 600 mA: J is its last row, K shows the menu again.
  type("k j");
  EXPECT_EQ(ask_discharge_load(h, 1, true, iload, rload, prompt), 0);
  EXPECT_EQ(iload, 600);
  EXPECT_EQ(p.ext_switch, 0);
  EXPECT_EQ(p.ext_iamp[0], 0);
  EXPECT_TRUE(on_screen("  J. 600mA"));
  EXPECT_FALSE(on_screen("  K. 700mA"));
  EXPECT_TRUE(on_screen("For channel 2:"));
  EXPECT_EQ(row(16), "Enter the load to be used during the battery test (max. 600mA):");
  EXPECT_EQ(row(2), "  Battery Profile Set Discharge Load");
  EXPECT_EQ(row(4), "This value can be automatically generated.");

  // Channel 1, combined with channel 2: up to twice its 1500 mA.
  fresh();
  p.n_combined = 2;
  type("r");
  EXPECT_EQ(ask_discharge_load(h, 0, false, iload, rload, prompt), 0);
  EXPECT_EQ(iload, 1500);
  EXPECT_TRUE(on_screen("(max. 3000mA):"));
  EXPECT_EQ(row(4), "  A. No load.");

  // 95 mA on two channels: 100 mA on the first, 0 on the second.
  fresh();
  type("95 <Enter> x");
  EXPECT_EQ(ask_discharge_load(h, 0, true, iload, rload, prompt), 0);
  EXPECT_EQ(iload, 100);
  EXPECT_TRUE(on_screen("Load current of 95mA is not available."));
  EXPECT_TRUE(on_screen("100mA will be used instead."));
  // 1700 mA: the first channel gives its 1500, the second the 200 left.
  fresh();
  type("1700 <Enter>");
  EXPECT_EQ(ask_discharge_load(h, 0, true, iload, rload, prompt), 0);
  EXPECT_EQ(iload, 1700);
  EXPECT_FALSE(on_screen("not available"));
  fresh();
  type("1300 <Enter>");
  EXPECT_EQ(ask_discharge_load(h, 0, true, iload, rload, prompt), 0);
  EXPECT_EQ(iload, 1300);
  EXPECT_FALSE(on_screen("not available"));
  type("99999 <Enter> <Esc>");  // does not fit: asked again
  EXPECT_EQ(ask_discharge_load(h, 0, true, iload, rload, prompt), -1);
  EXPECT_EQ(iload, 1300);
  type("95 <Enter> <Esc>");
  EXPECT_EQ(ask_discharge_load(h, 0, true, iload, rload, prompt), -1);
  EXPECT_EQ(iload, 1300);
  p.n_combined = 1;

  // A resistive load, after a refused one.
  type("b 0 <Enter> <Esc>");
  EXPECT_EQ(ask_discharge_load(h, 0, true, iload, rload, prompt), -1);
  EXPECT_TRUE(on_screen("invalid resistance, try again <hit any key to continue>."));
  EXPECT_TRUE(on_screen("Enter resistive load (in "));
  EXPECT_EQ(iload, 1300);
  type("b 0 <Enter> x b 4.7 <Enter>");
  EXPECT_EQ(ask_discharge_load(h, 0, true, iload, rload, prompt), 0);
  EXPECT_EQ(iload, 0);
  EXPECT_EQ(rload, 4.7f);

  // No remote load on this unit.
  // (A key flush after the script's last key would end it.)
  type("c @+1s <Esc> @+1s");
  EXPECT_EQ(ask_discharge_load(h, 0, true, iload, rload, prompt), -1);
  EXPECT_TRUE(on_screen("Invalid selection - you don't have a high current discharge load."));
  EXPECT_EQ(rload, 4.7f);
  type("c @+1s x @+2s a");
  EXPECT_EQ(ask_discharge_load(h, 0, true, iload, rload, prompt), 0);
  EXPECT_EQ(rload, 0.0f);
  EXPECT_EQ(iload, 0);
  type("<Esc>");
  EXPECT_EQ(ask_discharge_load(h, 0, true, iload, rload, prompt), -1);
}

}  // namespace
}  // namespace zel
