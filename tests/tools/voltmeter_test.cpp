#include <gtest/gtest.h>

#include <regex>

#include "link/control_word.h"
#include "ui/console_helpers.h"
#include "support/sim_unit_test.h"
#include "tool_test.h"
#include "tools/unit_tool.h"
#include "tools/voltmeter.h"

namespace zel {
namespace {

using test::contains;
using test::source;

class VoltmeterTest : public test::SimUnitTest {
 protected:
  // Runs the voltmeter to its Esc; the words the unit got meanwhile.
  void run(const std::string& script) {
    UnitTool tool;
    ASSERT_EQ(tool.count, 1);
    unit().clear_words();
    typed_at = now_us();
    type(script);
    run_voltmeter(tool);
    left_at = now_us();
    words = unit().words();
    final_word = unit().control_word();
  }
  std::vector<std::uint16_t> words;
  std::uint16_t final_word = 0;
  Micros typed_at = 0, left_at = 0;  // simulated time
};

TEST_F(VoltmeterTest, PageReadingsAndLeds) {
  use_scenario(test::scenario_with(source(4.8, 0.3)));
  run("@+2s <esc>");
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(row(2), " ZEL VOLTMETER");
  EXPECT_EQ(platform().screen.attr_at(2, 2) & 0x0F, 14);  // the title in yellow
  EXPECT_EQ(platform().screen.attr_at(3, 4), 7);
  EXPECT_EQ(row(3), "");
  EXPECT_EQ(row(4), "  Hold either 'Shift' key to turn on a 300mA load, Hit ESC to quit");
  EXPECT_EQ(row(5), "  Press 'f' key for flashing LEDs to test multiple units under Windows(R)");
  EXPECT_EQ(row(6), "  Press '1' or '2' to test the internal resistance of the channel 1 or 2 battery");
  // The scripted keys cannot tell Shift: the way round it is told below.
  EXPECT_EQ(row(7), NO_SHIFT_HINT);
  EXPECT_LT(std::string(NO_SHIFT_HINT).size(), 80u);
  EXPECT_TRUE(std::regex_match(row(8), std::regex("Channel 1 battery voltage: 4\\.(79|80)\\dV")))
      << row(8);
  EXPECT_EQ(row(9), "Channel 2 battery voltage: 0.000V");
  // The LED of the channel without a battery never lit; the other's did.
  bool lit[2] = {false, false};
  for (std::uint16_t w : words)
    for (int c = 0; c < 2; ++c) lit[c] |= (w & ACTIVE_MASK[c]) != 0;
  EXPECT_TRUE(lit[0]);
  EXPECT_FALSE(lit[1]);
  EXPECT_NE(final_word & ACTIVE_MASK[0], 0);
  // The page is drawn once: the readings are rewritten in place.
  EXPECT_EQ(platform().screen.text().find("ZEL VOLTMETER"),
            platform().screen.text().rfind("ZEL VOLTMETER"));
}

TEST_F(VoltmeterTest, EightBitReadingsShowTwoDecimals) {
  sim::Scenario s = test::scenario_with(source(4.8, 0.3), source(0.05, 0.1));
  s.unit.ad_bits = 8;
  use_scenario(s);
  run("@+1s <esc>");
  EXPECT_TRUE(std::regex_match(row(8), std::regex("Channel 1 battery voltage: 4\\.\\d\\dV"))) << row(8);
  // 50 mV is no battery: the LED stays off.
  EXPECT_TRUE(std::regex_match(row(9), std::regex("Channel 2 battery voltage: 0\\.0\\dV"))) << row(9);
  for (std::uint16_t w : words) EXPECT_EQ(w & ACTIVE_MASK[1], 0) << std::hex << w;
}

// Holding a Shift key loads its channel with the table's current nearest to
// 300 mA; channel 2 of this unit has 250 and 350 mA steps, and a tie goes up.
TEST_F(VoltmeterTest, ShiftKeysLoadTheirChannels) {
  struct Case {
    const char* shift;
    const char* load1;
    const char* load2;
  };
  const Case cases[] = {
      {"0x02", " <300mA load on>", ""},
      {"0x01", "", " <350mA load on>"},
      {"0x03", " <300mA load on>", " <350mA load on>"},
      {"0x00", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shift);
    sim::Scenario s = test::scenario_with(source(4.8, 0.3), source(5.2, 0.3));
    s.unit.channels_differ = true;
    s.unit.noise = false;
    use_scenario(s);
    double max_load[2] = {0, 0};
    unit().on_word([&](std::uint16_t) {
      for (int ch = 0; ch < 2; ++ch)
        max_load[ch] = std::max(max_load[ch], unit().model()->channel(ch).load_ma);
    });
    run(std::string("<shift:") + c.shift + "> @+2s <esc>");
    unit().on_word({});
    EXPECT_EQ(row(7), "");  // Shift can be told here: no hint
    EXPECT_TRUE(std::regex_match(row(8), std::regex(std::string("Channel 1 battery voltage: 4\\.\\d{3}V") + c.load1)))
        << row(8);
    EXPECT_TRUE(std::regex_match(row(9), std::regex(std::string("Channel 2 battery voltage: 5\\.\\d{3}V") + c.load2)))
        << row(9);
    // The unit really carried the load, and Esc switched it off.
    EXPECT_NEAR(max_load[0], *c.load1 ? 298.2 : 0.0, 1.0);
    EXPECT_NEAR(max_load[1], *c.load2 ? 348.3 : 0.0, 1.0);
    EXPECT_EQ(final_word & (LOAD_UNIT[0] * 15 | LOAD_UNIT[1] * 15), 0);
    EXPECT_EQ(unit().model()->channel(0).load_ma + unit().model()->channel(1).load_ma, 0.0);
  }
}

TEST_F(VoltmeterTest, ReleasingShiftSwitchesTheLoadOff) {
  use_scenario(test::scenario_with(source(4.8, 0.3)));
  const Micros start = now_us();
  Micros on_at = -1, off_at = -1;
  unit().on_word([&](std::uint16_t w) {
    if (w & (LOAD_UNIT[0] * 15)) {
      if (on_at < 0) on_at = sys_clock().peek() - start;
    } else if (on_at >= 0 && off_at < 0) {
      off_at = sys_clock().peek() - start;
    }
  });
  run("<shift:0x02> @+1s <shift:0> @+3s <esc>");
  unit().on_word({});
  EXPECT_GE(on_at, 0);
  EXPECT_LT(on_at, MICROS_PER_SECOND);
  // Off within a pass of the screen after the release, long before Esc.
  EXPECT_GT(off_at, MICROS_PER_SECOND);
  EXPECT_LT(off_at, 2 * MICROS_PER_SECOND);
  EXPECT_TRUE(std::regex_match(row(8), std::regex("Channel 1 battery voltage: 4\\.\\d{3}V"))) << row(8);
}

// Where Shift cannot be read, 'l' and 'r' switch the loads on and off.
TEST_F(VoltmeterTest, LeftAndRightKeysToggleTheLoadsWithoutShift) {
  struct Case {
    const char* script;
    bool load1, load2;
  };
  const Case cases[] = {
      {"l @+2s <esc>", true, false},
      {"r @+2s <esc>", false, true},
      {"l r @+2s r @+4s <esc>", true, false},
      {"L @+2s l @+4s <esc>", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    use_scenario(test::scenario_with(source(4.8, 0.3), source(5.2, 0.3)));
    run(c.script);
    EXPECT_EQ(row(7), NO_SHIFT_HINT);
    EXPECT_EQ(contains(row(8), " <300mA load on>"), c.load1) << row(8);
    EXPECT_EQ(contains(row(9), " <300mA load on>"), c.load2) << row(9);
    EXPECT_EQ(final_word & (LOAD_UNIT[0] * 15 | LOAD_UNIT[1] * 15), 0);
  }
}

// A key acts at once, not when the screen's pass comes round: each script
// ends with Esc shortly after its last key; the program has left by a few
// milliseconds after the Esc, and what the key did is on the screen it left.
TEST_F(VoltmeterTest, KeysAndShiftActAtOnce) {
  struct Case {
    const char* script;
    int esc_ms;  // when the Esc comes
    bool load1, load2;
  };
  const Case cases[] = {
      {"@+1020ms <esc>", 1020, false, false},
      {"@+1s l @+30ms <esc>", 1030, true, false},
      {"@+1s r @+30ms <esc>", 1030, false, true},
      {"@+1050ms r @+30ms <esc>", 1080, false, true},
      {"@+1s l @+1s l @+30ms <esc>", 2030, false, false},
      // Shift stays as the last script left it: these come last.
      {"<shift:0> @+1s <shift:0x02> @+50ms <esc>", 1050, true, false},
      {"<shift:0> @+1s <shift:0x03> @+1s <shift:0x01> @+50ms <esc>", 2050, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    use_scenario(test::scenario_with(source(4.8, 0.3), source(5.2, 0.3)));
    run(c.script);
    EXPECT_LT(left_at - typed_at, c.esc_ms * 1000 + 5'000);
    EXPECT_EQ(contains(row(8), " <300mA load on>"), c.load1) << row(8);
    EXPECT_EQ(contains(row(9), " <300mA load on>"), c.load2) << row(9);
    EXPECT_EQ(final_word & (LOAD_UNIT[0] * 15 | LOAD_UNIT[1] * 15), 0);
    // Left in the middle of a reading's pause: the LED as the reading had it
    // (switching a load off puts out the LED of its channel).
    if (!c.load1) {
      EXPECT_NE(final_word & ACTIVE_MASK[0], 0);
    }
  }
}

TEST_F(VoltmeterTest, FlashTestAndBackToTheVoltmeter) {
  use_scenario(test::scenario_with(source(4.8, 0.3)));
  // The flash screen before the voltmeter draws its page again.
  std::string flash_screen;
  unit().on_word([&](std::uint16_t) {
    std::string s = screen_text();
    if (contains(s, "seconds: 3,")) flash_screen = s;
  });
  // A load switched on before goes off for the flash test.
  run("l @+1s f @+2s <esc> @+6s <esc> @+7s <esc>");
  unit().on_word({});
  EXPECT_TRUE(contains(flash_screen, "Flashing power LED at maximum rate.\n"
                                     "Press ESC to flash once per second.Flashing once per second.\n"))
      << flash_screen;
  EXPECT_TRUE(contains(flash_screen, "seconds: 1, ticks: ")) << flash_screen;
  EXPECT_FALSE(contains(flash_screen, "MISSED")) << flash_screen;
  EXPECT_EQ(row(2), " ZEL VOLTMETER");
  EXPECT_FALSE(contains(screen_text(), "Flashing"));
  EXPECT_FALSE(contains(row(8), "load on")) << row(8);
}

class FlashTest : public VoltmeterTest {};

TEST_F(FlashTest, OncePerSecondWithTheTickCountAcrossMidnight) {
  // Started two seconds before midnight: the time of day wraps, the count
  // of seconds does not.
  LocalTime late;
  late.year = 2026, late.month = 12, late.day = 31, late.hour = 23, late.minute = 59, late.second = 58;
  platform().clock = std::make_unique<SimClock>(0.0, late);
  UnitTool tool;
  ASSERT_EQ(tool.count, 1);
  keys().parse("@+1s <esc> @+8s <esc>", now_us());
  int led_words = 0;
  std::uint16_t before = unit().control_word();
  unit().on_word([&](std::uint16_t w) {
    if ((w ^ before) & (ACTIVE_MASK[0] | ACTIVE_MASK[1])) ++led_words;
    before = w;
  });
  flash_leds(*tool.analyzer);
  unit().on_word({});
  // Ten flashes a second for a second, then one a second for seven.
  EXPECT_GE(led_words, 2 * (9 + 7));
  EXPECT_LE(led_words, 2 * (11 + 8));
  std::string s = screen_text();
  for (int t = 1; t <= 7; ++t) {
    std::size_t p = s.find("seconds: " + std::to_string(t) + ",");
    ASSERT_NE(p, std::string::npos) << t << "\n" << s;
    std::string line = s.substr(p, s.find('\n', p) - p);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, std::regex("seconds: \\d+, ticks: (\\d+) out of 36, "
                                                     "total missed seconds: 0")))
        << line;
    // The counter reloads 36.4 times a second; every second reload is looked at.
    EXPECT_GE(std::stoi(m[1]), 34) << line;
    EXPECT_LE(std::stoi(m[1]), 38) << line;
  }
  EXPECT_FALSE(contains(s, "MISSED"));
}

TEST_F(FlashTest, MissedSecondsAreCountedAndShown) {
  UnitTool tool;
  ASSERT_EQ(tool.count, 1);
  type("@+1s <esc> @+9s <esc>");
  bool stalled = false;
  unit().on_word([&](std::uint16_t) {
    // The PC stalls for three seconds after the second second.
    if (!stalled && contains(screen_text(), "seconds: 2,")) {
      stalled = true;
      clock().advance(3 * MICROS_PER_SECOND);
    }
  });
  flash_leds(*tool.analyzer);
  unit().on_word({});
  std::string s = screen_text();
  EXPECT_TRUE(contains(s, "seconds: 5, ticks: ")) << s;
  EXPECT_TRUE(contains(s, ", total missed seconds: 0 **MISSED 2 SECS!\n")) << s;
  EXPECT_TRUE(contains(s, "seconds: 6, ticks: ")) << s;
  EXPECT_TRUE(contains(s.substr(s.find("seconds: 6,")), "total missed seconds: 2\n")) << s;
  EXPECT_FALSE(contains(s, "seconds: 3,"));
}

}  // namespace
}  // namespace zel
