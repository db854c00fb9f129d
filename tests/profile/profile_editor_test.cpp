#include <gtest/gtest.h>

#include <functional>

#include "profile/autocompletion.h"
#include "profile/profile_editor.h"
#include "profile/profile_file.h"
#include "ui/console_helpers.h"
#include "profile_fixture.h"

namespace zel {
namespace {

class ProfileEditorTest : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    open();
  }
  // Runs the editor on the script: true when it left by itself, false when
  // it was still waiting for a key when the script ran out.
  bool edit(const std::string& script, const char* title = nullptr, std::uint16_t limit = 0,
            int test_channel = 0, int combined = 1) {
    type(script);
    try {
      edit_profile(*holder, title, limit, test_channel, combined);
      return true;
    } catch (const test::KeysRanOut&) {
      return false;
    }
  }
  // The NiCd 1000 mAh pack, timed, as autocompletion makes it.
  void nicd_1000() {
    BatteryProfile& p = holder->profile;
    p.cell_type = NICD;
    p.rated_cap = 1000;
    type("A");
    ASSERT_EQ(autocomplete_profile(*holder), 1);
    holder->changed = 0;
  }
  // The row that starts with the option key of `letter`, or "" when none.
  std::string row_of(char letter) const {
    const std::string key = std::string("  ") + letter + ". ";
    for (int r = 1; r <= 25; ++r)
      if (row(r).rfind(key, 0) == 0) {
        std::string text = row(r).substr(0, 46);
        return text.erase(text.find_last_not_of(' ') + 1);
      }
    return "";
  }
  // The letters of the rows on the screen.
  std::string letters() const {
    std::string out;
    for (char c = 'A'; c <= 'U'; ++c)
      if (!row_of(c).empty()) out += c;
    return out;
  }
  BatteryProfile& p() { return holder->profile; }
};

TEST_F(ProfileEditorTest, ThePage) {
  nicd_1000();
  p().desc = "Four cell pack";
  p().file_name = "nicd.bap";
  EXPECT_FALSE(edit(""));
  const char* const expected[] = {
      "     BATTERY PROFILE     [nicd.bap]",
      "Battery Description:",
      "  A. Description: Four cell pack",
      "  B. Specific channel: ......... Not set. Not combined.",
      "  C. Battery rated capacity: ... 1000mAh.       Function Key Menu",
      "  D. Battery cell type: ........ NiCd.        F1 - Help   F10 - Show all (off)",
      "  E. Number of cells: .......... Not set.     F2 - Profile Autocompletion",
      "Battery Discharge Options:                    F3 - Read a profile from disk",
      "  F. Cutoff volts per cell: .... 1.05V.       F4 - Save profile to disk",
      "  G. Full charge volts/cell: ... 1.35V.       F5 - Start a new profile",
      "  H. Discharge load: ........... 500mA. (estimated discharge in 2h 0min.).",
      "  I. Discharge Sample Period: .. 10s.",
      "  J. Recovery time: ............ 10 minutes 0 seconds.",
      "Battery Charge Options:",
      "  K. Charge Type: .............. Constant current timed (NiCd, NiMH).",
      "  M. Quick charge current: ..... 330mA (percent capacity = 100%).",
      "  N. Quick charge time: ........ 3 hours 2 minutes.",
      "  P. Standard charge current: .. 100mA (percent capacity = 50%).",
      "  Q. Standard charge time: ..... 5 hours 0 minutes.",
      "  S. Trickle charge current: ... 20mA",
      "  T. Charge Sample Period: ..... 30s.",
      "  U. Additional settings: ...... Store ext. temp.: no, battery current: no.",
      "Select a parameter to change, Esc quits (without saving):",
  };
  for (int r = 1; r <= 23; ++r) EXPECT_EQ(row(r), expected[r - 1]) << r;
  // The colours: title yellow, its name light cyan, headings light blue,
  // the box magenta, the prompt green.
  EXPECT_EQ(screen().at(6, 1).attr & 0x0F, 14);
  EXPECT_EQ(screen().at(26, 1).attr & 0x0F, 11);
  EXPECT_EQ(screen().at(1, 2).attr & 0x0F, 9);
  EXPECT_EQ(screen().at(49, 5).attr & 0x0F, 13);
  EXPECT_EQ(screen().at(1, 23).attr & 0x0F, 2);
  EXPECT_EQ(screen().at(6, 22).attr & 0x0F, 9);  // "Additional settings: "
  // Without a name, and with the caller's title.
  p().file_name.clear();
  EXPECT_FALSE(edit(""));
  EXPECT_EQ(row(1), "     BATTERY PROFILE     <no filename specified>");
  EXPECT_FALSE(edit("", "Battery Profile for Channel 1", 125));
  EXPECT_EQ(row(1), "Battery Profile for Channel 1");
  EXPECT_EQ(row(23), "Select a parameter to change, Esc returns to battery test:");
}

struct RowsCase {
  std::int16_t charge_type;
  bool show_all, test_mode;
  const char* letters;
};

TEST_F(ProfileEditorTest, WhichRowsAreShown) {
  const RowsCase cases[] = {
      {CHARGE_TIMED, false, false, "ABCDEFGHIJKMNPQSTU"},
      {CHARGE_VOLTAGE, false, false, "ABCDEFGHIJKMNOPQRSTU"},
      {CHARGE_PEAK, false, false, "ABCDEFGHIJKLMNPQSTU"},
      {CHARGE_NONE, false, false, "ABCDEFGHIJKU"},
      {CHARGE_NONE, true, false, "ABCDEFGHIJKLMNOPQRSTU"},
      {CHARGE_TIMED, false, true, "BCDEKMNPQS"},
      {CHARGE_NONE, false, true, "BCDEK"},
      {CHARGE_NONE, true, true, "BCDEKLMNOPQRSTU"},
  };
  for (const RowsCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.charge_type << c.show_all << c.test_mode);
    p().charge_type = c.charge_type;
    holder->show_all = c.show_all;
    EXPECT_FALSE(edit("", c.test_mode ? "title" : nullptr, 0, c.test_mode ? 1 : 0));
    EXPECT_EQ(letters(), c.letters);
  }
  // F10 toggles, and says so in the box.
  holder->show_all = 0;
  EXPECT_FALSE(edit("<F10>"));
  EXPECT_EQ(holder->show_all, 1);
  EXPECT_NE(screen_text().find("F10 - Show all (on)"), std::string::npos);
}

struct ValueCase {
  const char* name;
  std::function<void(BatteryProfile&)> set;
  char letter;
  const char* row;
};

TEST_F(ProfileEditorTest, HowValuesAreShown) {
  const ValueCase cases[] = {
      {"large capacity", [](BatteryProfile& p) { p.rated_cap = 12000; }, 'C',
       "  C. Battery rated capacity: ... 12Ah."},
      {"capacity", [](BatteryProfile& p) { p.rated_cap = 9999; }, 'C',
       "  C. Battery rated capacity: ... 9999mAh."},
      {"channel", [](BatteryProfile& p) { p.chan = 1, p.n_combined = 2; }, 'B',
       "  B. Specific channel: ......... 2. Combined: 2."},
      {"bad combination", [](BatteryProfile& p) { p.n_combined = 5; }, 'B',
       "  B. Specific channel: ......... Not set.ERROR"},
      {"cells", [](BatteryProfile& p) { p.n_cells = 6, p.cell_type = CELL_NOT_SET; }, 'E',
       "  E. Number of cells: .......... 6."},
      {"cell type", [](BatteryProfile& p) { p.cell_type = 9; }, 'D',
       "  D. Battery cell type: ........ Not Set."},
      {"full charge", [](BatteryProfile& p) { p.cell_fc_vpc = -1; }, 'G',
       "  G. Full charge volts/cell: ... Not set."},
      {"volts", [](BatteryProfile& p) { p.cell_co_vpc = 12.3456f; }, 'F',
       "  F. Cutoff volts per cell: .... 12.3V."},
      {"switch", [](BatteryProfile& p) { p.ext_switch = 998, p.ext_iamp = {1, 2}; }, 'H',
       "  H. Discharge load: ........... Ext. switch, un"},
      {"resistor", [](BatteryProfile& p) { p.iload = 0, p.rload = 4.7f; }, 'H',
       "  H. Discharge load: ........... 4.7\u03A9."},
      {"no load", [](BatteryProfile& p) { p.iload = 0; }, 'H',
       "  H. Discharge load: ........... None."},
      {"no capacity", [](BatteryProfile& p) { p.rated_cap = 0, p.iload = 300; }, 'H',
       "  H. Discharge load: ........... 300mA.."},
      {"no samples", [](BatteryProfile& p) { p.period_dis = 0; }, 'I',
       "  I. Discharge Sample Period: .. No samples to"},
      {"no recovery", [](BatteryProfile& p) { p.recover_sec = 0; }, 'J',
       "  J. Recovery time: ............ No recovery ti"},
      {"full on", [](BatteryProfile& p) { p.isource_quick = 64000; }, 'M',
       "  M. Quick charge current: ..... 1.2A (Not PWM)"},
      // 65535 is the old full current, never a high-current setting.
      {"old full on", [](BatteryProfile& p) { p.isource_stand = 65535; }, 'P',
       "  P. Standard charge current: .. 1.2A (percent "},
      {"no quick charge", [](BatteryProfile& p) { p.charge_quick_min = 0; }, 'N',
       "  N. Quick charge time: ........ No quick charg"},
      {"no standard charge", [](BatteryProfile& p) { p.charge_stand_min = 0; }, 'Q',
       "  Q. Standard charge time: ..... No standard ch"},
      {"voltage charge", [](BatteryProfile& p) { p.charge_type = CHARGE_VOLTAGE; }, 'N',
       "  N. Maximum quick charge time:  3 hours 2 minu"},
      {"exit current", [](BatteryProfile& p) { p.charge_type = CHARGE_VOLTAGE; }, 'P',
       "  P. Std charge exit current: .. 100mA."},
      {"trickle maximum", [](BatteryProfile& p) { p.charge_type = CHARGE_VOLTAGE; }, 'S',
       "  S. Trickle maximum current: .. 20mA"},
      {"float", [](BatteryProfile& p) { p.charge_type = CHARGE_VOLTAGE, p.float_trick = 2.275f; },
       'R', "  R. Float trickle voltage/cell:  2.28V."},
      {"delta peak",
       [](BatteryProfile& p) {
         p.charge_type = CHARGE_PEAK, p.delta_peak_v = 0.0123f, p.delta_peak_min_sec = 180;
       },
       'L', "  L. Delta peak voltage: ....... 12mV, min char"},
      {"settings", [](BatteryProfile& p) { p.write_extemp = 1; }, 'U',
       "  U. Additional settings: ...... Store ext. temp"},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    nicd_1000();
    c.set(p());
    EXPECT_FALSE(edit(""));
    std::string want = std::string(c.row).substr(0, 46);
    EXPECT_EQ(row_of(c.letter), want.erase(want.find_last_not_of(' ') + 1));
    reset_profile(*holder);
  }
  // The ends of the longer rows.
  auto shown = [this](auto set) {
    nicd_1000();
    set(p());
    EXPECT_FALSE(edit(""));
    std::string t = screen_text();
    reset_profile(*holder);
    return t;
  };
  auto has = [](const std::string& t, const char* s) { return t.find(s) != std::string::npos; };
  EXPECT_TRUE(has(shown([](BatteryProfile& p) { p.ext_switch = 998, p.ext_iamp = {1, 2}; }),
                  "Ext. switch, unit:=chan (high range)."));
  EXPECT_TRUE(has(shown([](BatteryProfile& p) { p.ext_switch = 3, p.ext_iamp = {1, 7}; }),
                  "Ext. switch, unit:3 (bad range)."));
  EXPECT_TRUE(has(shown([](BatteryProfile& p) { p.ext_switch = 3; }), "Ext. switch, unit:3.\n"));
  EXPECT_TRUE(has(shown([](BatteryProfile& p) { p.recover_sec = 3725; }), "62 minutes 5 seconds."));
  EXPECT_TRUE(has(shown([](BatteryProfile& p) { p.isource_quick = 64000; }),
                  "1.2A (Not PWM) (percent capacity = 364%)."));
  EXPECT_TRUE(has(shown([](BatteryProfile& p) { p.isource_stand = 65535; }),
                  "1.2A (percent capacity = 600%)."));
  EXPECT_TRUE(has(shown([](BatteryProfile& p) { p.isource_trick = 65001; }),
                  "Trickle charge current: ... 0mA\n"));  // no high-current data
  EXPECT_TRUE(has(shown([](BatteryProfile& p) { p.write_current = 1; }),
                  "Store ext. temp.: no, battery current: yes."));
  EXPECT_TRUE(has(shown([](BatteryProfile& p) { p.charge_type = CHARGE_PEAK; }),
                  "0mV, min charge is 0 secs, inflection: no."));
  EXPECT_TRUE(has(shown([](BatteryProfile& p) {
                    p.charge_type = CHARGE_VOLTAGE, p.rated_cap = 7000, p.isource_quick = 1200;
                  }),
                  "1.2A (estimated charge: 6h 28min)."));
}

TEST_F(ProfileEditorTest, TheDescriptionChannelAndCells) {
  EXPECT_FALSE(edit("a \"Spare pack\" <Enter>"));
  EXPECT_EQ(p().desc, "Spare pack");
  EXPECT_EQ(holder->changed, 1);
  // Typed anew; 60 characters at most; Esc leaves it empty.
  EXPECT_FALSE(edit("a \"" + std::string(70, 'z') + "\" <Enter>"));
  EXPECT_EQ(p().desc, std::string(60, 'z'));
  holder->changed = 0;
  EXPECT_FALSE(edit("a \"abc\" <Esc>"));
  EXPECT_EQ(p().desc, "");
  EXPECT_EQ(holder->changed, 1);  // the profile no longer matches its file

  EXPECT_FALSE(edit("b 3 <Enter> 2 <Enter> y"));
  EXPECT_EQ(p().chan, 1);
  EXPECT_EQ(p().n_combined, 2);
  EXPECT_FALSE(edit("b 0 <Enter> <Enter>"));
  EXPECT_EQ(p().chan, ANY_CHANNEL);
  EXPECT_EQ(p().n_combined, 1);
  EXPECT_FALSE(edit("b 1 <Enter> <Esc>"));
  EXPECT_EQ(p().chan, 0);
  EXPECT_EQ(p().n_combined, 1);
  EXPECT_FALSE(edit("b <Esc>"));
  EXPECT_EQ(p().chan, 0);
  EXPECT_FALSE(edit("b 99999 <Enter> 2 <Enter> n"));  // beyond the field: asked again
  EXPECT_EQ(p().chan, 1);

  // A number of cells the field cannot hold is asked again.
  EXPECT_FALSE(edit("e 40000 <Enter> 6 <Enter>"));
  EXPECT_EQ(p().n_cells, 6);
  EXPECT_FALSE(edit("e 99999 <Enter>"));
  EXPECT_EQ(p().n_cells, 6);
  EXPECT_FALSE(edit("e 40000 <Enter>"));
  EXPECT_NE(screen_text().find("Invalid response, try again!\nBattery Profile Number of cells:"),
            std::string::npos);
}

// Keys come as CP437 (u umlaut 0x81, degree 0xF8, ohm 0xEA): the .bap
// keeps them as those bytes, while the file's name goes to the system in
// UTF-8 and reads back by the same typed name.
TEST_F(ProfileEditorTest, Cp437TextAndAUtf8FileName) {
  const std::string umlaut = "<0x0081>", degree = "<0x00F8>", ohm = "<0x00EA>";
  EXPECT_FALSE(edit("a M " + umlaut + " ller <Space> 5 " + degree + " C <Space> " + ohm +
                    " <Space> pack <Enter>"));
  EXPECT_EQ(p().desc, "M\x81ller 5\xf8" "C \xea pack");
  p().rated_cap = 800;
  EXPECT_FALSE(edit("<F4> m " + umlaut + " ller <Enter>"));
  const std::string utf8_name = "m\xc3\xbcller.bap";
  ASSERT_TRUE(file_exists(utf8_name));
  EXPECT_NE(read(utf8_name).find("M\x81ller 5\xf8" "C \xea pack"), std::string::npos);
  EXPECT_EQ(p().file_name, utf8_name);
  // The title shows the name as typed (the screen reads back as UTF-8).
  EXPECT_NE(screen_text().find("[m\xc3\xbcller.bap]"), std::string::npos) << screen_text();

  EXPECT_FALSE(edit("<F5> y"));
  EXPECT_EQ(p().desc, "");
  EXPECT_FALSE(edit("<F3> m " + umlaut + " ller <Enter>"));
  EXPECT_EQ(p().desc, "M\x81ller 5\xf8" "C \xea pack");
  EXPECT_EQ(p().rated_cap, 800);
}

TEST_F(ProfileEditorTest, CapacityCellTypeVoltagesAndPeriods) {
  EXPECT_FALSE(edit("c 1200 <Enter> d a"));
  EXPECT_EQ(p().rated_cap, 1200);
  EXPECT_EQ(p().cell_type, NICD);
  EXPECT_EQ(holder->changed, 1);
  // The cutoff suggests the cell type's value.
  EXPECT_FALSE(edit("f"));
  EXPECT_NE(screen_text().find("This value can be automatically generated.\n\nEnter the cutoff "
                               "voltage per cell: 1.05"),
            std::string::npos);
  EXPECT_FALSE(edit("f <Enter>"));
  EXPECT_EQ(p().cell_co_vpc, 1.05f);
  EXPECT_FALSE(edit("f 0.9 <Enter> g 1.4 <Enter> o 1.55 <Enter> r 1.45 <Enter>"));
  EXPECT_EQ(p().cell_co_vpc, 0.9f);
  EXPECT_EQ(p().cell_fc_vpc, 1.4f);
  EXPECT_EQ(p().float_charge, 1.55f);
  EXPECT_EQ(p().float_trick, 1.45f);
  EXPECT_FALSE(edit("i 20 <Enter> t 45 <Enter> i <Esc>"));
  EXPECT_EQ(p().period_dis, 20);
  EXPECT_EQ(p().period_charge, 45);
  // No suggestion without a cell type.
  p().cell_type = CELL_NOT_SET;
  EXPECT_FALSE(edit("f 2 <Enter>"));
  EXPECT_EQ(p().cell_co_vpc, 2.0f);
  EXPECT_FALSE(edit("u y n"));
  EXPECT_EQ(p().write_extemp, 1);
  EXPECT_EQ(p().write_current, 0);
  EXPECT_FALSE(edit("u <Esc> y"));
  EXPECT_EQ(p().write_extemp, 1);
  EXPECT_EQ(p().write_current, 1);
}

TEST_F(ProfileEditorTest, TimesAreSummedWideAndMustFitTheirField) {
  p().recover_sec = 610;
  // The dialog starts from the current minutes and seconds.
  EXPECT_FALSE(edit("j <Enter> 30 <Enter>"));
  EXPECT_EQ(p().recover_sec, 630);
  EXPECT_FALSE(edit("j 1092 <Enter> 16 <Enter>"));
  EXPECT_NE(screen_text().find("Invalid response, try again!\nBattery Profile Recovery Time"),
            std::string::npos);
  EXPECT_EQ(p().recover_sec, 630);
  EXPECT_FALSE(edit("j 1092 <Enter> 16 <Enter> 1092 <Enter> 15 <Enter>"));
  EXPECT_EQ(p().recover_sec, 65535);
  EXPECT_FALSE(edit("n 1093 <Enter> 0 <Enter> 1 <Enter> 30 <Enter>"));
  EXPECT_EQ(p().charge_quick_min, 90);
  EXPECT_FALSE(edit("q 14 <Enter> 0 <Enter>"));
  EXPECT_EQ(p().charge_stand_min, 840);
  EXPECT_FALSE(edit("q 2 <Esc> n 5 <Enter> <Esc>"));
  EXPECT_EQ(p().charge_stand_min, 840);
  EXPECT_EQ(p().charge_quick_min, 90);
}

// A number too big for its field is never dropped in silence: the prompt
// says so and asks again (the field unchanged), and the next answer is taken.
TEST_F(ProfileEditorTest, NumbersTooBigForTheirFieldAreAskedAgain) {
  struct Case {
    const char* too_big;
    const char* then;
    std::function<int(const BatteryProfile&)> field;
    int expect;
    const char* message;
  } cases[] = {
      {"i 70000 <Enter>", "90 <Enter>", [](const BatteryProfile& b) { return b.period_dis; }, 90,
       "Invalid response, try again!\nBattery Profile Sample Period During Discharge:"},
      {"t 70000 <Enter>", "60 <Enter>", [](const BatteryProfile& b) { return b.period_charge; },
       60, "Invalid response, try again!\nBattery Profile Sample Period During Charge:"},
      {"e 99999 <Enter>", "6 <Enter>", [](const BatteryProfile& b) { return b.n_cells; }, 6,
       "Invalid response, try again!\nBattery Profile Number of cells:"},
      {"j 99999 <Enter> 0 <Enter>", "5 <Enter> 0 <Enter>",
       [](const BatteryProfile& b) { return b.recover_sec; }, 300,
       "Invalid response, try again!\nBattery Profile Recovery Time"},
      {"q 2 <Enter> 99999 <Enter>", "2 <Enter> 5 <Enter>",
       [](const BatteryProfile& b) { return b.charge_stand_min; }, 125,
       "Invalid response, try again!\nBattery Profile Standard Charge Time:"},
      {"h 99999 <Enter>", "a", [](const BatteryProfile& b) { return b.iload; }, 0,
       "Invalid response, try again!\n\n  Battery Profile Set Discharge Load"},
      {"m 99999 <Enter>", "300 <Enter>", [](const BatteryProfile& b) { return b.isource_quick; },
       300, "Invalid response, try again!\nBattery Profile Charge Current:"},
      {"s 70000 <Enter>", "20 <Enter>", [](const BatteryProfile& b) { return b.isource_trick; },
       20, "Invalid response, try again!\nBattery Profile Charge Current:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.too_big);
    holder->profile = BatteryProfile{};
    nicd_1000();
    p().iload = 777;
    const int before = c.field(p());
    clear_screen(ClearMode::Wipe);
    EXPECT_FALSE(edit(c.too_big));
    EXPECT_TRUE(on_screen(c.message)) << screen_text();
    EXPECT_EQ(c.field(p()), before);
    EXPECT_FALSE(edit(std::string(c.too_big) + " " + c.then));
    EXPECT_EQ(c.field(p()), c.expect);
  }

  // Far too many millivolts or seconds for a delta peak is way too high.
  for (const char* keys : {"l 70000 <Enter>", "l 8 <Enter> 70000 <Enter>"}) {
    SCOPED_TRACE(keys);
    p().charge_type = CHARGE_PEAK;
    p().delta_peak_v = 0.01f;
    p().delta_peak_min_sec = 100;
    clear_screen(ClearMode::DropPause);
    EXPECT_FALSE(edit(keys));
    EXPECT_TRUE(on_screen("This figure is way too high!")) << screen_text();
    EXPECT_EQ(p().delta_peak_min_sec, 100);
  }
  EXPECT_EQ(p().delta_peak_v, 0.008f);
}

TEST_F(ProfileEditorTest, ChargeTypeCurrentsAndLoad) {
  nicd_1000();
  EXPECT_FALSE(edit("k c"));
  EXPECT_EQ(p().charge_type, CHARGE_PEAK);
  EXPECT_EQ(p().inflection, 1);
  EXPECT_FALSE(edit("m i p 120 <Enter> s b"));
  EXPECT_EQ(p().isource_quick, 64000);
  EXPECT_EQ(p().isource_stand, 120);
  EXPECT_EQ(p().isource_trick, 10);
  EXPECT_FALSE(edit("h e"));
  EXPECT_EQ(p().iload, 100);
  // No charging hides the current rows, and M still opens the menu.
  EXPECT_FALSE(edit("k d m a"));
  EXPECT_EQ(p().charge_type, CHARGE_NONE);
  EXPECT_EQ(p().isource_quick, 0);
  EXPECT_EQ(letters(), "ABCDEFGHIJKU");
  // The standard charge prompt follows the charge type.
  p().charge_type = CHARGE_VOLTAGE;
  EXPECT_FALSE(edit("p"));
  EXPECT_NE(screen_text().find("Enter desired standard charge exit current"), std::string::npos);
}

TEST_F(ProfileEditorTest, TheDeltaPeakDialog) {
  nicd_1000();
  p().charge_type = CHARGE_PEAK;
  // 50 mV would damage a NiCd; 40 is its limit.
  EXPECT_FALSE(edit("l 50 <Enter>"));
  EXPECT_NE(screen_text().find("This figure is way too high!  You will damage your batteries."),
            std::string::npos);
  EXPECT_EQ(p().delta_peak_v, 0.0f);
  EXPECT_FALSE(edit("@+1s x @+2s l 40 <Enter> 601 <Enter>"));
  EXPECT_EQ(p().delta_peak_v, 0.04f);
  EXPECT_EQ(p().delta_peak_min_sec, 0);
  EXPECT_FALSE(edit("@+1s x @+2s l <Enter> <Enter> n"));
  EXPECT_EQ(p().delta_peak_v, 0.01f);  // the NiCd default
  EXPECT_EQ(p().delta_peak_min_sec, 180);
  EXPECT_EQ(p().inflection, 0);
  EXPECT_FALSE(edit("l 12 <Enter> 600 <Enter> <Enter>"));
  EXPECT_EQ(p().delta_peak_min_sec, 600);
  EXPECT_EQ(p().inflection, 1);

  // 16 mV is the NiMH limit, and a profile holding it reads back.
  p().cell_type = NIMH;
  EXPECT_FALSE(edit("l 17 <Enter> @+1s x @+2s l 16 <Enter> <Enter> y"));
  EXPECT_EQ(p().delta_peak_v, 0.016f);
  ASSERT_EQ(write_profile(*holder, "nimh16.bap"), 0);
  ProfileHolder again(*analyzer);
  EXPECT_EQ(read_profile(again, "nimh16.bap"), 0);
  EXPECT_EQ(again.profile.delta_peak_v, 0.016f);

  // Only for peak charging NiCd or NiMH; the page waits for a key first.
  p().charge_type = CHARGE_TIMED;
  EXPECT_FALSE(edit("l"));
  EXPECT_NE(screen_text().find("For peak charging NiCd or NiMH cells only.\n<hit any key"),
            std::string::npos);
  // Without a cell type it asks for one first.
  p().charge_type = CHARGE_PEAK;
  p().cell_type = CELL_NOT_SET;
  p().delta_peak_v = 0;
  EXPECT_FALSE(edit("l b 4 <Enter> <Esc>"));
  EXPECT_EQ(p().cell_type, NIMH);
  EXPECT_EQ(p().delta_peak_v, 0.004f);
}

TEST_F(ProfileEditorTest, AnotherCellTypeBringsATooHighDeltaPeakBack) {
  nicd_1000();
  p().charge_type = CHARGE_PEAK;
  p().delta_peak_v = 0.03f;
  // The next page waits for a key, so the message is read.
  EXPECT_FALSE(edit("d b"));
  EXPECT_EQ(p().cell_type, NIMH);
  EXPECT_EQ(p().delta_peak_v, 0.004f);
  EXPECT_EQ(holder->changed, 1);
  EXPECT_NE(screen_text().find("A delta peak voltage of 30mV is too high for this cell type "
                               "(NiMH).\nIt has been set to 4mV.\n<hit any key"),
            std::string::npos);
  EXPECT_FALSE(edit("@+1s d c"));
  EXPECT_EQ(p().delta_peak_v, 0.0f);
  // A value within the new type's limit stays.
  p().cell_type = NICD;
  p().delta_peak_v = 0.012f;
  clear_screen(ClearMode::DropPause);
  EXPECT_FALSE(edit("d b"));
  EXPECT_EQ(p().delta_peak_v, 0.012f);
  EXPECT_EQ(screen_text().find("too high"), std::string::npos);
  // Whatever put it there, it is never saved.
  p().cell_type = LEAD_ACID;
  p().charge_type = CHARGE_VOLTAGE;
  holder->changed = 1;
  EXPECT_FALSE(edit("<F4> @+1s x @+2s <F4> lead <Enter>"));
  EXPECT_EQ(p().delta_peak_v, 0.0f);
  ProfileHolder again(*analyzer);
  EXPECT_EQ(read_profile(again, "lead.bap"), 0);
}

TEST_F(ProfileEditorTest, LeavingTheMainMenuEditor) {
  EXPECT_TRUE(edit("<Esc>"));  // nothing changed
  holder->changed = 1;
  EXPECT_FALSE(edit("<Esc> n <Esc> <Enter>"));
  EXPECT_NE(screen_text().find("Are you sure you want to exit without saving your changes? (y/N)"),
            std::string::npos);
  EXPECT_TRUE(edit("<Esc> y"));
  EXPECT_EQ(holder->changed, 1);
  // Enter is no way out here.
  EXPECT_FALSE(edit("<Enter>"));
  // With a current limit, Esc returns at once, and the currents stay within it.
  EXPECT_TRUE(edit("m 300 <Enter> @+1s x @+2s <Esc>", "title", 125));
  EXPECT_EQ(p().isource_quick, 125);
  EXPECT_EQ(holder->current_limit, 125);
}

TEST_F(ProfileEditorTest, TheBatteryTestsChannelSetUp) {
  nicd_1000();
  p().chan = ANY_CHANNEL;
  p().desc = "kept";
  // Channel 2, combined: set on entry. A and H do nothing; J works.
  EXPECT_FALSE(edit("a h j 5 <Enter> 0 <Enter>", "\n           Set up Charge Type", 0, 2, 2));
  EXPECT_EQ(p().chan, 1);
  EXPECT_EQ(p().n_combined, 2);
  EXPECT_EQ(p().desc, "kept");
  EXPECT_EQ(p().recover_sec, 300);
  EXPECT_EQ(row(2), "           Set up Charge Type");
  EXPECT_NE(screen_text().find("Select a parameter to change, Esc or Enter when finished:"),
            std::string::npos);
  EXPECT_TRUE(edit("<Enter>", "t", 0, 2, 2));
  EXPECT_TRUE(edit("<Esc>", "t", 0, 1, 1));
  EXPECT_EQ(p().chan, 0);

  // A profile the check refuses cannot be left.
  p().charge_type = CHARGE_VOLTAGE;
  EXPECT_FALSE(edit("<Enter>", "t", 0, 1, 1));
  EXPECT_NE(screen_text().find("I'm sorry, but you can only constant voltage charge"),
            std::string::npos);
  // K offers no "No Charging" here, but takes D; then the question.
  EXPECT_FALSE(edit("@+1s x @+2s k", "t", 0, 1, 1));
  EXPECT_EQ(screen_text().find("  D. No Charging"), std::string::npos);
  EXPECT_FALSE(edit("k d <Enter>", "t", 0, 1, 1));
  EXPECT_EQ(p().charge_type, CHARGE_NONE);
  EXPECT_NE(screen_text().find("Are you sure you want to continue without entering a charge type?"),
            std::string::npos);
  EXPECT_FALSE(edit("<Enter> n", "t", 0, 1, 1));
  EXPECT_FALSE(edit("<Esc> <Enter>", "t", 0, 1, 1));  // no default
  EXPECT_TRUE(edit("<Esc> y", "t", 0, 1, 1));

  // A profile read or started anew stays on the test's channel.
  write("other.bap", "x\nchan=1\nn_combined=1\nrated_cap=3000\n");
  EXPECT_FALSE(edit("<F3> y other <Enter>", "t", 0, 1, 2));
  EXPECT_EQ(p().rated_cap, 3000);
  EXPECT_EQ(p().chan, 0);
  EXPECT_EQ(p().n_combined, 2);
  EXPECT_FALSE(edit("<F5>", "t", 0, 1, 2));
  EXPECT_EQ(p().rated_cap, 0);
  EXPECT_EQ(p().chan, 0);
  EXPECT_EQ(p().n_combined, 2);
}

TEST_F(ProfileEditorTest, FunctionKeys) {
  EXPECT_FALSE(edit("<F1>"));
  EXPECT_NE(screen_text().find("Battery Profile Help"), std::string::npos);
  EXPECT_NE(screen_text().find("<hit any key to continue>"), std::string::npos);

  // F2 then F5: the question, then a new profile.
  p().cell_type = NIMH;
  p().rated_cap = 2000;
  EXPECT_FALSE(edit("<F2>"));
  EXPECT_EQ(p().isource_stand, 200);
  EXPECT_EQ(holder->changed, 1);
  EXPECT_FALSE(edit("<F5>"));
  EXPECT_NE(screen_text().find("Clearing battery profile, all changes will be lost."),
            std::string::npos);
  EXPECT_FALSE(edit("<F5> n"));
  EXPECT_EQ(p().rated_cap, 2000);
  EXPECT_FALSE(edit("<F5> y"));
  EXPECT_EQ(p(), BatteryProfile{});
  EXPECT_EQ(holder->changed, 0);
  EXPECT_FALSE(edit("<F5>"));  // nothing to lose: no question

  // F4 on an unchanged profile asks; Esc goes on to the name.
  p().rated_cap = 800;
  EXPECT_FALSE(edit("<F4>"));
  EXPECT_NE(screen_text().find("You have made no changes to this battery profile."),
            std::string::npos);
  EXPECT_FALSE(edit("<F4> <Esc> mine <Enter>"));
  EXPECT_EQ(read("mine.bap"), profile_text(p()));
  EXPECT_EQ(p().file_name, "mine.bap");
  EXPECT_FALSE(edit("<F4> n"));
  EXPECT_FALSE(edit("<F4> <Enter>"));
  // The name suggested is the profile's own; saving over it asks nothing.
  EXPECT_FALSE(edit("<F4> y"));
  EXPECT_NE(screen_text().find("Do not enter a file extension (.bap will be added automatically)."),
            std::string::npos);
  EXPECT_NE(screen_text().find("(wildcards: ?, *, ** acceptable): mine.bap"), std::string::npos);
  EXPECT_FALSE(edit("<F4> y <Enter>"));
  EXPECT_TRUE(file_exists("mine.BAK"));
  // A refused profile is not saved.
  p().cell_type = NIMH;
  p().charge_type = CHARGE_VOLTAGE;
  holder->changed = 1;
  std::string saved = read("mine.bap");
  EXPECT_FALSE(edit("<F4>"));
  EXPECT_NE(screen_text().find("I'm sorry, but you can only constant voltage charge"),
            std::string::npos);
  EXPECT_EQ(read("mine.bap"), saved);

  // F3 with changes asks first.
  clear_screen(ClearMode::DropPause);
  EXPECT_FALSE(edit("<F3> n"));
  EXPECT_EQ(p().charge_type, CHARGE_VOLTAGE);
  EXPECT_FALSE(edit("<F3> y mine <Enter>"));
  EXPECT_EQ(p().rated_cap, 800);
  EXPECT_EQ(p().charge_type, CHARGE_NONE);
  EXPECT_EQ(holder->changed, 0);
  EXPECT_FALSE(edit("<F3> <Esc>"));
}

// What explains a change or a refusal stays until a key has been pressed.
TEST_F(ProfileEditorTest, MessagesOfF4StayUntilRead) {
  nicd_1000();
  holder->changed = 1;
  EXPECT_FALSE(edit("<F4> nimh6peak.txt <Enter>"));
  EXPECT_TRUE(on_screen("nimh6peak.txt\n  File extension ignored.\n<hit any key to continue>"))
      << screen_text();
  EXPECT_FALSE(file_exists("nimh6peak.bap"));
  EXPECT_FALSE(edit("<F4> nimh6peak.txt <Enter> x @+1s"));
  EXPECT_TRUE(file_exists("nimh6peak.bap"));

  // Lead acid with peak charge: the refusal first, then the delta peak warning.
  p().cell_type = LEAD_ACID;
  p().charge_type = CHARGE_PEAK;
  p().delta_peak_v = 0.0f;
  holder->changed = 1;
  EXPECT_FALSE(edit("<F4>"));
  EXPECT_EQ(row(1), "I'm sorry, but you can only peak charge a NiCd or a NiMH cell.");
  EXPECT_EQ(row(3), "<hit any key to continue>");
  EXPECT_FALSE(edit("<F4> x @+1s"));
  EXPECT_EQ(row(1), "Careful, a delta peak voltage of 0mV is really not adequate.");
  EXPECT_TRUE(on_screen("<hit any key to continue>"));
}

TEST_F(ProfileEditorTest, TheProgramDirectoryListsTheShippedProfiles) {
  set_program_directory(ZEL_BIN_DIR "/");
  EXPECT_FALSE(edit("<F3> ** <Enter>"));
  for (const char* name : {"nicd1000.bap", "nimh2000.bap", "lead7000.bap", "nimhpeak.bap"})
    EXPECT_NE(screen_text().find(name), std::string::npos) << name;
  EXPECT_FALSE(edit("<F3> nicd1000 <Enter>"));
  EXPECT_EQ(p().rated_cap, 1000);
  EXPECT_EQ(p().file_name, "nicd1000.bap");
  EXPECT_EQ(p().open_path, ZEL_BIN_DIR "/nicd1000.bap");
}

TEST_F(ProfileEditorTest, ChannelsThatDifferAskOnceForTheShownCurrents) {
  holder.reset();
  analyzer.reset();
  write_calibration([](sim::FactoryCalibration& c) { c.channel[1].isource = {1000, 1000}; });
  open();
  p().charge_type = CHARGE_TIMED;
  p().isource_quick = 64000;
  EXPECT_FALSE(edit("<Esc> x"));
  EXPECT_NE(screen_text().find("Quick charge current: ..... 1.2A (Not PWM)"), std::string::npos);
  EXPECT_EQ(p().chan, ANY_CHANNEL);
  EXPECT_FALSE(edit("2 <Enter>"));
  EXPECT_EQ(p().chan, 1);
  EXPECT_NE(screen_text().find("Quick charge current: ..... 1A (Not PWM)"), std::string::npos);
}

}  // namespace
}  // namespace zel
