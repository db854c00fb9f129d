#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include "link/control_word.h"
#include "platform/files.h"
#include "support/sim_unit_test.h"

namespace zel {
namespace {

class AnalyzerTest : public test::SimUnitTest {};

TEST_F(AnalyzerTest, OpensTheSimulatedUnitOnItsOwnCalibration) {
  auto a = open_analyzer();
  ASSERT_EQ(a->open_status, 0);
  EXPECT_EQ(a->report_open_status(), 0);
  EXPECT_EQ(a->ad_bits, 10);
  EXPECT_EQ(a->full_scale, 1023);
  EXPECT_EQ(a->voltage_decimals, 3);
  EXPECT_EQ(a->cal.measured.model, "VEREVI");
  // Both channels in the low range, every load and charger off.
  EXPECT_EQ(unit().control_word(), 0x0000);
  EXPECT_GT(a->range_up_threshold[0], 6.5f);
  EXPECT_FLOAT_EQ(a->range_down_threshold[0], a->range_up_threshold[0] * 0.9f / 0.98f);
  UnitDescription d = a->establish_communication();
  EXPECT_EQ(d.communication, 1);
  EXPECT_EQ(d.channel_present, (std::array<int, 2>{1, 1}));
  EXPECT_EQ(a->fan_state_text(), "off.\n");
  EXPECT_EQ(a->unit_type(), 1);
  EXPECT_FALSE(a->has_external_temperature(0));
  a.reset();
  EXPECT_EQ(unit().control_word(), DEFAULT_CONTROL_WORD);
}

TEST_F(AnalyzerTest, ConversionsGiveTheSimulatedValuesBackWithinOneCount) {
  auto a = open_analyzer();
  ASSERT_EQ(a->open_status, 0);
  auto& model = *unit().model();
  for (int ch = 0; ch < 2; ++ch) {
    std::string text;
    float v = a->measure_battery(ch, RangeMode::Auto, 0, &text);
    EXPECT_EQ(text, "V");
    float count = a->resolution(AD_BATTERY_VOLTAGE[ch]) / 1000.0f;
    EXPECT_NEAR(v, model.channel(ch).volts, count) << ch;

    a->set_load(ch, LoadBy::Current, 500);
    EXPECT_EQ(a->load_setting(ch, LoadQuery::IdealMa), 500.0f);
    float i = a->load_setting(ch, LoadQuery::BatteryCurrent);
    EXPECT_NEAR(i, model.channel(ch).load_ma, a->resolution(AD_BATTERY_CURRENT[ch]) + 0.01f) << ch;
    EXPECT_NEAR(i, a->load_setting(ch, LoadQuery::MeasuredMa), 3.0f);
    a->set_load(ch, LoadBy::Index, 0);

    float t = a->read_temperature(ch, TempKind::Degrees);
    EXPECT_NEAR(t, model.channel(ch).heat_sink_c, 0.6f) << ch;
  }
  std::string text;
  float supply = a->convert_reading(a->read_raw(AD_SUPPLY), AD_SUPPLY, &text);
  EXPECT_EQ(text, "V");
  EXPECT_NEAR(supply, model.hardware().supply_volts, 0.03f);
  EXPECT_EQ(a->read_temperature(0x80, TempKind::Degrees), -1000.0f);
}

TEST_F(AnalyzerTest, RangeSwitchingFollowsTheThresholds) {
  sim::Scenario s = sim::default_scenario();
  s.channels[0] = sim::ChannelSetup{};
  s.channels[0].battery = sim::ChannelSetup::Battery::Simple;
  s.channels[0].volts = 12.0;
  s.unit.noise = false;
  use_scenario(s);
  auto a = open_analyzer();
  ASSERT_EQ(a->open_status, 0);
  EXPECT_EQ(a->range_select(0, SwitchOp::Query), 0);
  float v = a->measure_battery(0, RangeMode::Auto, 0);  // full scale in the low range: up, read again
  EXPECT_EQ(a->range_select(0, SwitchOp::Query), 1);
  EXPECT_NEAR(v, 12.0f, 0.05f);
  EXPECT_NEAR(a->measure_battery(0, RangeMode::Held, 0), 12.0f, 0.05f);
  EXPECT_EQ(a->range_select(0, SwitchOp::Query), 1);  // a held range stays
  float both = a->measure_battery(BOTH_CHANNELS, RangeMode::Auto, 0);
  EXPECT_FLOAT_EQ(both, (a->last_voltage[0] + a->last_voltage[1]) / 2);
}

TEST_F(AnalyzerTest, FailedReadingsAndFullScale) {
  auto a = open_analyzer();
  ASSERT_EQ(a->open_status, 0);
  std::string text;
  unit().faults().add({sim::FaultKind::BrokenFrames, now_us(), FOREVER});
  EXPECT_EQ(a->measure_battery(0, RangeMode::Auto, 0, &text), -1.0f);
  EXPECT_EQ(text, "*err");
  EXPECT_EQ(a->average_reading(AD_SUPPLY, &text, 3), -1.0f);
  sim::FaultSchedule none;
  unit().faults() = none;
  unit().faults().add({sim::FaultKind::FullScale, now_us(), FOREVER});
  a->convert_reading(a->read_raw(AD_SUPPLY), AD_SUPPLY, &text);
  EXPECT_EQ(text, "*OV");
  a->convert_reading(a->read_raw(3), 3, &text);
  EXPECT_EQ(text, "undef");
}

TEST_F(AnalyzerTest, StartUpMessagesForEachOutcome) {
  // No port behind the setting.
  set_device_override("");
  auto a = std::make_unique<Analyzer>(PortRequest{0x300, "", 0});
  EXPECT_EQ(a->open_status, -1);
  EXPECT_EQ(a->report_open_status(), -1);
  EXPECT_NE(screen_text().find("Unable to open communications port.\nCheck that you have the "
                               "correct port settings in the Setup menu,\nthen try again."),
            std::string::npos);
  a.reset();
  platform().screen.clear();
  set_device_override("sim");

  // A calibration file of version 2 in the current directory.
  std::ofstream("ZEL.CAL") << "version: 2\nmodel: VEREVI\n";
  a = open_analyzer();
  EXPECT_EQ(a->open_status, -2);
  a->report_open_status();
  std::string text = screen_text();
  EXPECT_NE(text.find("Invalid version number in calibration file."), std::string::npos);
  EXPECT_NE(text.find("No calibration file."), std::string::npos);
  a.reset();
  platform().screen.clear();

  // An implausible one.
  std::ofstream("ZEL.CAL") << "version: 3\nmodel: VEREVI+\n";
  a = open_analyzer();
  EXPECT_EQ(a->open_status, -3);
  a->report_open_status();
  EXPECT_NE(screen_text().find("Bad calibration file.\nYour calibration file is corrupted,"),
            std::string::npos);
}

TEST_F(AnalyzerTest, AUnitWithoutItsOwnFileAndNoZelCalHasNoCalibration) {
  set_line_port_opener([](const std::string&, std::string*) {
    return std::unique_ptr<LinePort>(std::make_unique<sim::SimulatedUnit>(10));
  });
  auto a = open_analyzer();
  EXPECT_EQ(a->open_status, -2);
  EXPECT_NE(screen_text().find("Calibration file \"" + program_directory() + "ZEL.CAL\" NOT found."),
            std::string::npos);
}

TEST_F(AnalyzerTest, ASignalLeavesTheUnitWithTheDefaultWord) {
  auto a = open_analyzer();
  a->set_load(0, LoadBy::Index, 5);
  a->set_charge(1, ChargeBy::Code, FULL_CHARGE);
  ASSERT_NE(unit().control_word(), DEFAULT_CONTROL_WORD);
  install_signal_handlers();
  std::raise(SIGTERM);
  try {
    sleep_for(1000);
    FAIL() << "the signal did not end the program";
  } catch (const ProgramExited& e) {
    EXPECT_EQ(e.status, 128 + SIGTERM);
  }
  EXPECT_EQ(unit().control_word(), DEFAULT_CONTROL_WORD);
  std::signal(SIGTERM, SIG_DFL);
}

TEST_F(AnalyzerTest, ASignalCutsTheSimulatedUnitsCatchingUpShort) {
  auto a = open_analyzer();
  a->set_load(0, LoadBy::Index, 5);
  double soc = unit().model()->terminals(0).state_of_charge();
  // A thousand hours with the load on, which the unit computes when next used:
  // by the default word on the way out, after the signal.
  clock().advance(1000LL * 3600 * MICROS_PER_SECOND);
  install_signal_handlers();
  std::raise(SIGTERM);
  try {
    sleep_for(1000);
    FAIL() << "the signal did not end the program";
  } catch (const ProgramExited& e) {
    EXPECT_EQ(e.status, 128 + SIGTERM);
  }
  EXPECT_EQ(unit().control_word(), DEFAULT_CONTROL_WORD);
  EXPECT_NEAR(unit().model()->terminals(0).state_of_charge(), soc, 0.01);
  std::signal(SIGTERM, SIG_DFL);
}

}  // namespace
}  // namespace zel

namespace zel {
namespace {

class DeviceErrorTest : public test::SimUnitTest {};

TEST_F(DeviceErrorTest, ADevicePathThatCannotBeOpenedSaysWhy) {
  platform().clock = std::make_unique<RealClock>();  // a real device needs the real clock
  set_device_override("/dev/no-such-serial-device");
  auto a = open_analyzer();
  EXPECT_EQ(a->open_status, -1);
  a->report_open_status();
  EXPECT_NE(screen_text().find("/dev/no-such-serial-device does not exist.\n"
                               "Unable to open communications port."),
            std::string::npos)
      << screen_text();
}

TEST_F(DeviceErrorTest, ARealDeviceNeverRunsOnTheSimulatedClock) {
  set_device_override("/dev/ttyS0");
  auto a = open_analyzer();
  EXPECT_EQ(a->open_status, -1);
  EXPECT_NE(screen_text().find("A real unit never runs on the simulated clock (--speed)."),
            std::string::npos);
}

}  // namespace
}  // namespace zel
