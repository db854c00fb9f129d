// The set-up dialogue of a battery test and a charge-only run through the
// menu: its questions, what it asks again, and every early end, which
// leaves no results file behind that the set-up created and never touches
// one it did not.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "battery_run/whole_run.h"
#include "loop_recording_screen.h"
#include "measure/charge_codes.h"
#include "platform/console.h"
#include "support/sim_unit_test.h"
#include "whole_test_fixture.h"

namespace zel::test {
namespace {

constexpr int RAN_OUT = KEYS_RAN_OUT_STATUS;
const char* const OLD_RESULTS = "old results\n";

struct SetupCase {
  const char* name;
  const char* keys;  // the program then waits: the screen is read there
  std::vector<const char*> shown;
  std::vector<const char*> absent;
  const char* then = "";  // keys that end the set-up, after which no new file is left
  const char* scenario = nullptr;
  bool waits_in_setup = false;  // the keys leave the program inside the set-up
};

void PrintTo(const SetupCase& c, std::ostream* os) { *os << c.name; }

class SetupQuestionsTest : public WholeTestRun, public ::testing::WithParamInterface<SetupCase> {
 protected:
  void SetUp() override {
    WholeTestRun::SetUp();
    BatteryProfile p = fast_profile();
    p.isource_quick = HIGH_CHG_CURRENT;
    write_profile("hc0.bap", p);
    p = fast_profile();
    p.isource_stand = HIGH_CHG_CURRENT + 3;
    write_profile("hc3.bap", p);
    p = fast_profile();
    p.n_cells = 0;
    p.cell_fc_vpc = 0;
    write_profile("nocells.bap", p);
    p = fast_profile();
    p.n_cells = 0;
    p.cell_co_vpc = 0;
    write_profile("zeroco.bap", p);
    p = fast_profile();
    p.n_cells = 10;
    p.isource_quick = 500;
    write_profile("big.bap", p);
    p = fast_profile();
    p.n_cells = 1;
    write_profile("onecell.bap", p);
    p = fast_profile();
    p.charge_type = CHARGE_NONE;
    write_profile("nocharge.bap", p);
    std::ofstream("OLD.ZEL") << OLD_RESULTS;
    std::ofstream("supply15101.scn") << "[unit]\npower_supply = 15101\n" << SMALL_PACKS;
    std::ofstream("off.scn") << SMALL_PACKS << "[fault]\nkind = switched_off\nstart = 0\nend = never\n";
    baseline_ = files();
  }
  static std::set<std::string> files() {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(".")) out.insert(e.path().filename().string());
    return out;
  }
  // Back to the files the test began with, after a run that stopped halfway.
  void back_to_baseline() {
    for (const auto& f : files())
      if (!baseline_.count(f)) std::filesystem::remove_all(f);
    std::ofstream("OLD.ZEL") << OLD_RESULTS;
  }
  std::set<std::string> baseline_;
};

TEST_P(SetupQuestionsTest, AsksAndEnds) {
  const SetupCase& c = GetParam();
  if (c.scenario) scenario = c.scenario;
  EXPECT_EQ(run(c.keys), RAN_OUT);
  const std::string screen = screen_text();
  for (const char* s : c.shown) EXPECT_NE(screen.find(s), std::string::npos) << s << "\n" << screen;
  for (const char* s : c.absent) EXPECT_EQ(screen.find(s), std::string::npos) << s << "\n" << screen;

  if (*c.then) {
    back_to_baseline();
    EXPECT_EQ(run(std::string(c.keys) + " " + c.then), RAN_OUT);
  }
  if (!c.waits_in_setup) {
    EXPECT_EQ(files(), baseline_);
  }
  EXPECT_EQ(text_of("OLD.ZEL"), OLD_RESULTS);
}

INSTANTIATE_TEST_SUITE_P(
    Dialogue, SetupQuestionsTest,
    ::testing::Values(
        SetupCase{"EscAtTheFileName", "b <Esc>", {"Enter your selection:"}, {}},
        SetupCase{"AnExistingFileAndNo",
                  "b OLD <Enter>",
                  {"File name \"OLD.ZEL\" already exists.", "Do you wish to overwrite it (y/N)?"},
                  {},
                  "n"},
        SetupCase{"OverwriteAgreedThenAbandoned",
                  "b OLD <Enter> y",
                  {"Will you be using channel 1? (y/n)"},
                  {},
                  "<Esc>"},
        SetupCase{"AFolderThatDoesNotExist",
                  "b nofolder/X <Enter>",
                  {"Unable to open requested file name (\"nofolder/X.ZEL\").", "<hit any key to continue>"},
                  {}},
        SetupCase{"NoChannelChosenAsksAgain",
                  "b T <Enter> n n",
                  {"You need to select at least one channel.", "Will you be using channel 1? (y/n)"},
                  {},
                  "<Esc>"},
        SetupCase{"CombiningWithNoSuchChannelAsksAgain",
                  "b T <Enter> y c 3 <Enter>",
                  {"Choose a channel to combine channel 2 to 3", "You didn't choose a valid channel.",
                   "You must choose a valid channel for channel 2 to combine with.",
                   "Will you be using channel 2? (y/n/c)"},
                  {},
                  "<Esc>"},
        SetupCase{"ACombinedPairTakesOneProfile",
                  "b T <Enter> y c 1 <Enter>",
                  {"Enter battery profile filename for channel 1"},
                  {"filename for channel 2"},
                  "<Esc>"},
        SetupCase{"AProfileThatCannotBeReadIsAskedAgain",
                  "b T <Enter> y n nothere <Enter>",
                  {"Unable to open battery profile file \"nothere.bap\".\nEnter battery profile filename for "
                   "channel 1"},
                  {},
                  "<Esc>"},
        SetupCase{"AHighCurrentChargeOfZeroEndsTheSetUp",
                  "b T <Enter> y n hc0 <Enter>",
                  {"A high current charge of 0 is not allowed.", "<hit any key to continue>"},
                  {}},
        SetupCase{"HighCurrentOnTwoChannelsEndsTheSetUp",
                  "b T <Enter> y y hc3 <Enter> hc3 <Enter>",
                  {"High charge current being used in battery profile on:\n  Standard charge.",
                   "You can only high current charge one channel at a time.", "<hit any key to continue>"},
                  {}},
        SetupCase{"NoCellsIsAskedAgain",
                  "b T <Enter> y n nocells <Enter> <Enter> 0 <Enter>",
                  {"Battery profile cutoff voltage set to 1.000000V per cell.",
                   "Enter number of cells for channel 1: 0\nEnter number of cells for channel 1:"},
                  {},
                  "<Esc>"},
        SetupCase{"ACutoffOfZeroAsksForTheTotal",
                  "b T <Enter> y n zeroco <Enter> <Enter>",
                  {"Battery profile shows a cutoff of 0 Volts per cell.",
                   "Enter the desired total cutoff voltage:"},
                  {},
                  "<Esc>"},
        SetupCase{"EscAtTheCycles",
                  "b T <Enter> y n fast <Enter>",
                  {"For channel 1 enter number of charge/discharge cycles:"},
                  {},
                  "<Esc>"},
        SetupCase{"TheFanRefused", "b T <Enter> y n fast <Enter> <Enter>", {"Checking fan: is fan on?"}, {}, "n"},
        SetupCase{"EscAtTheStart",
                  "b T <Enter> y n fast <Enter> <Enter> y \"a test\" <Enter>",
                  {"Ready to start - hit any key to start battery test, ESC to quit"},
                  {},
                  "<Esc>"},
        SetupCase{"DotSlashNamesAProfileFile",
                  "b T <Enter> y n ./fast <Enter>",
                  {"For channel 1 enter number of charge/discharge cycles:"},
                  {"Set up Charge Type"},
                  "<Esc>"},
        SetupCase{"ADotOpensTheEditor", "b T <Enter> y n . <Enter>", {"Set up Charge Type"}, {}, "", nullptr, true},
        SetupCase{"JustChargeAsksNoFileAndEnterOpensTheEditor",
                  "j y n <Enter>",
                  {"Set up Charge Type"},
                  {"Enter filename to store test results"},
                  "<Esc>"},
        SetupCase{"JustChargeAsksWhichChannelsToCharge",
                  "j",
                  {"Will you be charging channel 1? (y/n)"},
                  {"Enter filename"},
                  "<Esc>"},
        SetupCase{"ACutoffTheLoadCannotHoldIsWarnedOf",
                  "b T <Enter> y n onecell <Enter> <Enter> y",
                  {"Warning: for channel 1: the cutoff voltage of 1.000000V is below the constant\ncurrent "
                   "load's lowest operational voltage (which is 1.330000V at 1000mA/channel)",
                   " Recheck your parameters.\nEnter a short description of the battery test:"},
                  {},
                  "<Esc> <Esc>"},
        SetupCase{"CyclesWithoutChargingAreWarnedOf",
                  "b T <Enter> y n nocharge <Enter> 2 <Enter> y",
                  {"You selected 2 charge/discharge cycles,\nyet this channel does not have any charging "
                   "selected.\nMake sure you know what you are doing."},
                  {},
                  "<Esc> <Esc>"},
        SetupCase{"AWeakSupplyAsksForLowerCurrents",
                  "b T <Enter> y y big <Enter> big <Enter> <Enter> <Enter> y",
                  {"You are powering your VEREVI with a power supply that is\nnot capable of charging at the "
                   "currents you have selected.\nPlease alter the charging currents to below 125mA on all "
                   "channels.",
                   "<hit any key to continue>"},
                  {},
                  "", nullptr, true},
        SetupCase{"AWeakSupplyOpensTheEditorForEachChannel",
                  "b T <Enter> y y big <Enter> big <Enter> <Enter> <Enter> y @+5s x @+6s <Esc>",
                  {"Battery Profile for Channel 2"},
                  {},
                  "", nullptr, true},
        SetupCase{"TheOtherSupplyAllowsTwiceTheCurrent",
                  "b T <Enter> y y big <Enter> big <Enter> <Enter> <Enter> y",
                  {"Please alter the charging currents to below 250mA on all channels."},
                  {},
                  "", "supply15101.scn", true},
        SetupCase{"NoBatteryWaitsUntilEsc",
                  "b T <Enter> y n fast <Enter>",
                  {"Connect battery to channel 1 (hit Esc to skip)"},
                  {"cycles"},
                  "<Esc> <Esc>",
                  "empty"},
        SetupCase{"AUnitSwitchedOff", "b", {"Can't get option.", "<hit any key to continue>"}, {}, "", "off.scn"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zel::test

namespace zel::test {
namespace {

class SetupGraphPathTest : public SimUnitTest {};

TEST_F(SetupGraphPathTest, ABatteryTestsResultsFileBecomesTheGraphPathAndTheConsoleFormatComesBack) {
  for (bool just_charge : {false, true}) {
    SCOPED_TRACE(just_charge);
    BatteryTest t(just_charge);
    ASSERT_EQ(t.ok, 1);
    t.screen = std::make_unique<RecordingScreen>();
    std::string graph = "EARLIER";
    const auto flags = con().flags();
    type(just_charge ? "<Esc>" : "G1 <Enter> <Esc>");
    run_battery_test(t, graph);
    // A charge-only run has no results file to graph.
    EXPECT_EQ(graph, just_charge ? "EARLIER" : "G1.ZEL");
    EXPECT_FALSE(std::filesystem::exists("G1.ZEL"));
    EXPECT_EQ(con().flags(), flags);
  }
}

}  // namespace
}  // namespace zel::test
