// The program's own serial code (libserialport's open, exclusive access,
// HUPCL, the modem-line ioctls, DSR edges through TIOCGICOUNT, the break)
// against the emulated port: whole runs give what the built-in simulated
// unit gives, at any latency of the status lines with line_delay=auto, and
// an adapter pulled out is the unit unplugged.
#include <gtest/gtest.h>

#include <fstream>

#include "serial_run_fixture.h"

namespace zel::test {
namespace {

constexpr int KEYS_RAN_OUT = 4;

TEST_F(SerialRunTest, TheInformationScreenAndTheVoltmeterAreTheBuiltInUnits) {
  for (const char* keys : {"i @+5s\n", "v @+10s\n"}) {
    SCOPED_TRACE(keys);
    const ProgramRun e = emulated(keys), b = builtin(keys);
    EXPECT_EQ(e.status, KEYS_RAN_OUT);
    EXPECT_EQ(b.status, KEYS_RAN_OUT);
    EXPECT_EQ(e.screen, b.screen);
    if (keys[0] == 'i') {
      EXPECT_NE(e.screen.find("VEREVI serial number"), std::string::npos) << e.screen;
    }
    // The unit was left with its default word on the way out.
    EXPECT_EQ(e.unit.at("last_word"), "2200");
  }
}

TEST_F(SerialRunTest, ABatteryTestGivesTheBuiltInUnitsResults) {
  const ProgramRun e = emulated(battery_test_keys("RUN", false), "", "RUN.ZEL");
  const ProgramRun b = builtin(battery_test_keys("RUN", false), "RUN.ZEL");
  ASSERT_EQ(e.status, 0);
  ASSERT_EQ(b.status, 0);
  ASSERT_GT(e.results.size(), 50u);
  // The readings may differ in the last digit: the two clocks step time on
  // by slightly different amounts.
  EXPECT_EQ(compare_results(e.results, b.results, Tolerance{0.0015, 0, 0, 0}), "");
  EXPECT_EQ(e.screen, b.screen);
  EXPECT_EQ(e.unit.at("last_word"), "2200");
}

// A USB adapter reports the status lines late. line_delay=auto (the
// default) measures it on the first word writes and says what it chose;
// the test then gives the built-in unit's records and capacities, with
// readings that differ by what slower readings change: the charger is off
// longer while they are taken (the pack's voltage falls meanwhile), and at
// 16 ms a reading comes late enough to move the cutoff by a second.
struct Latency {
  const char* latency;
  const char* note;
  Tolerance tolerance;
};

class LatencyTest : public SerialRunTest, public ::testing::WithParamInterface<Latency> {};

TEST_P(LatencyTest, TheLineDelayIsChosenAndTheTestRuns) {
  const Latency& l = GetParam();
  const std::string words = std::string("latency=") + l.latency;
  const ProgramRun opened = emulated("v @+5s\n", words);
  EXPECT_NE(opened.screen.find(l.note), std::string::npos) << opened.screen;
  EXPECT_NE(opened.screen.find("<hit any key to continue>"), std::string::npos) << opened.screen;

  const ProgramRun e = emulated(battery_test_keys("RUN", true), words, "RUN.ZEL");
  const ProgramRun b = builtin(battery_test_keys("RUN", false), "RUN.ZEL");
  ASSERT_EQ(e.status, 0);
  ASSERT_EQ(b.status, 0);
  EXPECT_EQ(compare_results(e.results, b.results, l.tolerance), "");
  for (const auto& line : e.results) EXPECT_EQ(line.rfind("**A/D_error", 0), std::string::npos) << line;
  EXPECT_EQ(e.unit.at("last_word"), "2200");
}

INSTANTIATE_TEST_SUITE_P(
    Adapters, LatencyTest,
    ::testing::Values(
        Latency{"1ms", "The port reports the unit's lines 1.0 ms late: line delay 2000 microseconds.\n<hit",
                {0.025, 0, 0, 0.001}},
        Latency{"4ms", "The port reports the unit's lines 4.0 ms late: line delay 6000 microseconds.\nEvery",
                {0.05, 0, 0, 0.001}},
        // A second earlier at the cutoff, and the readings, every 20 s in a
        // charge, at other seconds.
        Latency{"16ms", "The port reports the unit's lines 16.0 ms late: line delay 21000 microseconds.\nEvery",
                {0.2, 2, 10, 0.02}}),
    [](const auto& info) { return std::string(info.param.latency); });

TEST_F(SerialRunTest, AFixedLineDelayWins) {
  const ProgramRun b = builtin("v @+10s\n");
  // Too short for the adapter: every reading fails, and nothing was measured.
  settings_lines("line_delay=0\n");
  ProgramRun e = emulated("v @+10s\n", "latency=4ms");
  EXPECT_NE(e.screen.find("Channel 1 battery voltage: -1.000*err"), std::string::npos) << e.screen;
  // Long enough: the built-in unit's readings, without a note or a pause.
  settings_lines("line_delay=6000\n");
  e = emulated("v @+10s\n", "latency=4ms");
  EXPECT_EQ(e.screen.substr(e.screen.find("Channel 1")), b.screen.substr(b.screen.find("Channel 1")));
}

// Pulled out three minutes into the test and back a minute later: the unit
// unplugged for that minute, as the built-in unit's fault of that name.
class PulledOutTest : public SerialRunTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(PulledOutTest, AnAdapterPulledOutIsTheUnitUnplugged) {
  const ProgramRun e =
      emulated(battery_test_keys("RUN", false), std::string("pull=3m-4m pull_errno=") + GetParam(), "RUN.ZEL");
  std::ofstream(sim_dir_ + "unplugged.scn")
      << SMALL_PACKS << "[fault]\nkind = unplugged\nstart = 3m\nend = 4m\n";
  const ProgramRun b = builtin(battery_test_keys("RUN", false), "RUN.ZEL", "unplugged.scn");
  ASSERT_EQ(e.status, 0);
  ASSERT_EQ(b.status, 0);
  int off = 0;
  for (const auto& l : e.results) off += l.rfind("**zel_shut_off!!!", 0) == 0;
  EXPECT_GE(off, 55);
  // The records of the unit's absence, and the test going on after it.
  // While the unit is away the loop loses passes, not as many on the two
  // sides (looking for a gone device node is not waiting for an unpowered
  // unit to answer: 30 % of them here, 13 % there), and the shared source
  // steps its pattern once a pass: the pulsed charge goes on at another
  // point of its pattern, which moves a reading by up to 5 mV (measured
  // over shifts of the pattern) and leaves the charge as it was.
  EXPECT_EQ(compare_results(e.results, b.results, Tolerance{0.006, 1, 1, 0.001}), "");
  EXPECT_EQ(e.unit.at("last_word"), "2200");
}

INSTANTIATE_TEST_SUITE_P(Errors, PulledOutTest, ::testing::Values("EIO", "ENODEV"));

TEST_F(SerialRunTest, AnAdapterPulledOutBetweenActionsIsNotFoundUntilItIsBack) {
  // Out from the 3rd to the 20th second: the voltmeter at the 10th cannot
  // open the unit, the one at the 30th can.
  const ProgramRun e = emulated("i @+1s x @+9s v @+1s x @+20s v @+5s\n", "pull=3s-20s");
  EXPECT_NE(e.screen.find("VOLTMETER"), std::string::npos) << e.screen;
  ProgramRun cut = emulated("i @+1s x @+9s v @+1s\n", "pull=3s-20s");
  EXPECT_NE(cut.screen.find("does not answer (is it plugged in?)."), std::string::npos) << cut.screen;
  EXPECT_NE(cut.screen.find("Unable to open communications port."), std::string::npos) << cut.screen;
}

}  // namespace
}  // namespace zel::test
