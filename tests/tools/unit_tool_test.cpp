/*
 * Checks the tool that opens a unit and runs its voltmeter or information screen, first by direct
 * calls and then from the main menu of the whole program. A key script is queued before the call
 * that reads it. Afterwards the tests look at the screen, the pending pause and the simulated
 * unit's control word, which they reach through the fixture. One direct test puts a calibration
 * file in place that keeps the unit from opening.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "link/control_word.h"
#include "platform/files.h"
#include "ui/console_helpers.h"
#include "shell/run_program.h"
#include "support/program_run.h"
#include "support/sim_unit_test.h"
#include "tool_test.h"
#include "tools/unit_tool.h"
#include "tools/voltmeter.h"

namespace zel {
namespace {

using test::contains;

class UnitToolTest : public test::SimUnitTest {};

// A calibration file of the wrong version in the current folder.
void write_bad_calibration() { std::ofstream("ZEL.CAL") << "ZEL calibration file\nversion: 2\n"; }

TEST_F(UnitToolTest, AUnitThatDoesNotOpenIsReportedAndNotKept) {
  // Has to be there before the UnitTool is constructed, because the calibration message is
  // expected right after construction.
  write_bad_calibration();
  {
    UnitTool tool;
    EXPECT_EQ(tool.count, 0);
    EXPECT_EQ(tool.analyzer, nullptr);
    EXPECT_TRUE(contains(screen_text(), "No calibration file.")) << screen_text();
    // The voltmeter has nothing to show.
    clear_screen(ClearMode::Wipe);
    run_voltmeter(tool);
    EXPECT_EQ(row(1), "No units to check voltage.");
  }
  for (int key : {'i', 'v'}) {
    SCOPED_TRACE(static_cast<char>(key));
    clear_screen(ClearMode::Wipe);
    run_unit_tool(key);
    EXPECT_TRUE(contains(screen_text(), "into your ZEL executable subdirectory (see your owners manual).\n"
                                        "\nUnable to start voltmeter/about screen.\n"))
        << screen_text();
    // The message stays until the menu's next clear has been answered.
    EXPECT_TRUE(pending_pause());
    EXPECT_FALSE(contains(screen_text(), "ZEL VOLTMETER"));
    clear_screen(ClearMode::DropPause);
  }
}

TEST_F(UnitToolTest, TheToolRunsAndTheUnitIsSwitchedOffAfterwards) {
  use_scenario(test::scenario_with(test::source(4.8, 0.3)));
  type("l @+2s <esc>");
  unit().clear_words();
  double load_seen = 0;
  // Keeps the peak: the load is off again when the call returns, so a look at the model then would
  // miss it.
  unit().on_word([&](std::uint16_t) { load_seen = std::max(load_seen, unit().model()->channel(0).load_ma); });
  run_unit_tool('v');
  // The handler refers to load_seen and would otherwise still run during the 'i' screen below.
  unit().on_word({});
  EXPECT_GT(load_seen, 290);
  EXPECT_EQ(row(2), " ZEL VOLTMETER");
  EXPECT_EQ(unit().control_word(), DEFAULT_CONTROL_WORD);
  EXPECT_FALSE(pending_pause());

  run_unit_tool('i');
  EXPECT_EQ(row(5), "   Microcontroller revision: VEREVI");
  EXPECT_TRUE(pending_pause());
  EXPECT_EQ(unit().control_word(), DEFAULT_CONTROL_WORD);
}

// The whole program in-process: the main menu's 'i' and 'v'.
class UnitToolProgramTest : public test::SimUnitTest {
 protected:
  void SetUp() override {
    SimUnitTest::SetUp();
    program_dir_ = std::make_unique<test::ProgramDirectory>(temp_dir());
  }
  void TearDown() override {
    // Released before the base class tears down, in the reverse order of SetUp.
    program_dir_.reset();
    SimUnitTest::TearDown();
  }
  // Runs the program until the script runs out; the screen then.
  std::string run_until_keys_run_out(const std::string& script) {
    type(script);
    // Running out of keys is the expected end: it stops the program inside the screen under test,
    // whose text can then still be read.
    EXPECT_EQ(test::run_whole_program({"--device", "sim"}), test::KEYS_RAN_OUT_STATUS);
    settings = &settings_record;
    return screen_text();
  }
  std::unique_ptr<test::ProgramDirectory> program_dir_;
};

TEST_F(UnitToolProgramTest, InformationFromTheMenuWaitsForAKey) {
  std::string s = run_until_keys_run_out("@+3s I");
  EXPECT_TRUE(contains(s, "   VEREVI serial number 4711, A/D:10 bits.\n")) << s;
  EXPECT_TRUE(contains(s, "High power accessories installed:\n<hit any key to continue>")) << s;
}

TEST_F(UnitToolProgramTest, VoltmeterFromTheMenu) {
  std::string s = run_until_keys_run_out("@+3s v @+6s");
  EXPECT_EQ(row(2), " ZEL VOLTMETER") << s;
  EXPECT_TRUE(contains(s, "Channel 1 battery voltage: ")) << s;
  EXPECT_TRUE(contains(s, "Channel 2 battery voltage: ")) << s;
}

}  // namespace
}  // namespace zel
