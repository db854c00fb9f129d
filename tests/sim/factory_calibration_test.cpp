#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "measure/calibration.h"
#include "sim/factory_calibration.h"
#include "support/test_platform.h"

namespace zel::sim {
namespace {

class FactoryCalibrationTest : public test::PlatformTest {
 protected:
  // The unit's file read back as the program reads it.
  static Calibration read_back(const FactoryCalibration& unit) {
    Calibration cal;
    std::istringstream in(calibration_file_text(unit));
    EXPECT_EQ(cal.read_calibration(in), 0);
    return cal;
  }
};

void expect_pair(const CalPair& p, float ideal, float measured, const char* what) {
  EXPECT_EQ(p.ideal, ideal) << what;
  EXPECT_EQ(p.measured, measured) << what;
}

// Every value of the struct is what the program reads from its file.
void expect_same_values(const FactoryCalibration& u, const Calibration& cal) {
  const CalData& d = cal.ideal;
  const CalData& m = cal.measured;
  EXPECT_EQ(m.version, u.version);
  EXPECT_EQ(m.model, u.model);
  EXPECT_EQ(m.serial_number, u.serial_number);
  EXPECT_EQ(m.fan_installed, u.fan ? 1 : 0);
  EXPECT_EQ(m.ad_bits, u.ad_bits);
  EXPECT_EQ(m.power_supply, u.power_supply);
  EXPECT_EQ(m.comment, u.comment);
  expect_pair(u.ad_ref, d.ad_ref, m.ad_ref, "ADref");
  expect_pair(u.supply_v, d.supply_v, m.supply_v, "supplyV");
  EXPECT_EQ(m.supply_r[0], u.supply_r[0]);
  EXPECT_EQ(m.supply_r[1], u.supply_r[1]);
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    const FactoryChannel& ch = u.channel[c];
    EXPECT_EQ(m.max_power[c], ch.max_power);
    EXPECT_EQ(m.max_load_current[c], ch.max_load_current);
    EXPECT_EQ(m.overtemp_limit[c], ch.overtemp_limit);
    if (u.fan) {
      EXPECT_EQ(m.fan[c].fan_on_power, ch.fan_on_power);
      EXPECT_EQ(m.fan[c].fan_overtemp_limit, ch.fan_overtemp_limit);
    } else {
      EXPECT_EQ(m.fan[c], FanRecord{});
    }
    expect_pair(ch.charger_v, d.charger_v[c], m.charger_v[c], "chargerV");
    expect_pair(ch.temp, d.temp[c], m.temp[c], "temp");
    for (int r = 0; r < 2; ++r) expect_pair(ch.volt_scale[r], d.volt_scale[c][r], m.volt_scale[c][r], "cal");
    for (int j = 0; j < 16; ++j) expect_pair(ch.load[j], d.load[c][j], m.load[c][j], "load");
    for (int j = 0; j < 16; ++j) {
      if (j < static_cast<int>(ch.high_ichg.size())) {
        EXPECT_EQ(d.high_ichg[c][j], ch.high_ichg[j].ideal * 1000.0f);
        EXPECT_EQ(m.high_ichg[c][j], ch.high_ichg[j].measured * 1000.0f);
      } else {
        EXPECT_EQ(m.high_ichg[c][j], -1.0f);
      }
    }
    expect_pair(ch.iamp_gain, d.iamp_gain[c], m.iamp_gain[c], "IAmpGain");
    EXPECT_EQ(m.iamp_offset[c], ch.iamp_offset);
    expect_pair(ch.isource, d.isource[c], m.isource[c], "ISource");
    EXPECT_EQ(m.ibias[c].given, ch.ibias ? 1 : 0);
    if (ch.ibias) {
      EXPECT_EQ(m.ibias[c].bias_a, ch.ibias->bias_a);
      EXPECT_EQ(m.ibias[c].bias_b, ch.ibias->bias_b);
    }
    for (int k = 0; k < 4; ++k) EXPECT_EQ(m.attn[c][k], ch.attn[k]);
    EXPECT_EQ(m.ishunt[c], ch.ishunt);
    EXPECT_EQ(m.ishunt_s[c], ch.ishunt_s);
    EXPECT_EQ(m.iamp_res[c], ch.iamp_res);
    EXPECT_EQ(m.led_r[c], ch.led_r);
  }
}

TEST_F(FactoryCalibrationTest, EveryVariantIsPlausibleAndReadsBackAsItIs) {
  struct Variant {
    const char* name;
    bool fan;
    int ad_bits;
    int power_supply;
  } variants[] = {
      {"default", true, 10, 1471},         {"no_fan", false, 10, 1471},
      {"ad8", true, 8, 1471},              {"channels_differ", true, 10, 1471},
      {"high_current", true, 10, 1471},    {"supply_15101", true, 10, 15101},
      {"supply_1+no_fan", false, 10, 1},          {"no_fan+ad8+channels_differ+high_current+supply_15101", false, 8, 15101},
      {"no_fan,ad8", false, 8, 1471},      {"ad8+ad10+supply_1+supply_1471", true, 10, 1471},
  };
  for (const auto& v : variants) {
    SCOPED_TRACE(v.name);
    FactoryOptions options;
    ASSERT_TRUE(factory_options_from_name(v.name, options));
    FactoryCalibration unit = make_factory_calibration(options);
    EXPECT_EQ(unit.fan, v.fan);
    EXPECT_EQ(unit.ad_bits, v.ad_bits);
    EXPECT_EQ(unit.power_supply, v.power_supply);
    Calibration cal = read_back(unit);
    for (int f = 0; f < CAL_FIELD_COUNT; ++f)
      EXPECT_NE(cal.check_calibration(static_cast<CalField>(f)), 1) << cal_field_name(static_cast<CalField>(f));
    EXPECT_EQ(cal.check_calibration(), 0);
    expect_same_values(unit, cal);
    std::string text = calibration_file_text(unit);
    EXPECT_EQ(text.find("fan:") != std::string::npos, v.fan);
  }
  FactoryOptions unchanged;
  unchanged.ad_bits = 8;
  EXPECT_FALSE(factory_options_from_name("no_fan+turbo", unchanged));
  EXPECT_EQ(unchanged.ad_bits, 8);
  EXPECT_FALSE(factory_options_from_name("no_fan++ad8", unchanged));
}

TEST_F(FactoryCalibrationTest, VariantsChangeWhatTheySay) {
  FactoryOptions o;
  o.channels_differ = true;
  Calibration differ = read_back(make_factory_calibration(o));
  EXPECT_NE(differ.ideal.load[0], differ.ideal.load[1]);

  o = {};
  o.high_current = true;
  Calibration high = read_back(make_factory_calibration(o));
  // Setting 0 is the armed circuit without current; the others charge.
  EXPECT_EQ(high.ideal.high_ichg[1][0], 0.0f);
  EXPECT_EQ(high.measured.high_ichg[1][0], 0.0f);
  EXPECT_EQ(high.current_ma(0, 65000, 1.0f), 0);
  EXPECT_EQ(high.ideal.high_ichg[1][1], 1750.0f);
  EXPECT_EQ(high.current_ma(0, 65001, 1.0f), 1757);  // channel 2's circuit
  EXPECT_EQ(high.current_ma(1, 65015, 1.0f), 5234);

  Calibration plain = read_back(make_factory_calibration());
  EXPECT_EQ(plain.measured.high_ichg[0][0], -1.0f);
  EXPECT_EQ(plain.measured.ibias[0].given, 0);
}

TEST_F(FactoryCalibrationTest, TheDefaultUnit) {
  FactoryCalibration unit = make_factory_calibration();
  EXPECT_EQ(unit.model, "VEREVI");
  EXPECT_EQ(unit.version, 3u);
  EXPECT_TRUE(unit.fan);
  EXPECT_EQ(unit.ad_bits, 10);
  Calibration cal = read_back(unit);
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    const auto& table = cal.ideal.load[c];
    EXPECT_EQ(table, cal.ideal.load[0]);
    EXPECT_EQ(table[0], 0.0f);
    for (int j = 1; j < 16; ++j) EXPECT_GT(table[j], table[j - 1]);
    for (float want : {100.0f, 200.0f, 300.0f, 500.0f, 1000.0f})
      EXPECT_NE(std::find(table.begin(), table.end(), want), table.end()) << want;
    EXPECT_GE(table[15], 1500.0f);
    EXPECT_GE(cal.measured.max_load_current[c], 1500);
    EXPECT_EQ(cal.ideal.isource[c], 1200.0f);
    EXPECT_EQ(cal.ideal.temp[c], 1.3f);

    // Full scale of the battery input in each range, as the A/D layer
    // converts a full-scale count.
    const auto& r = cal.measured.attn[c];
    double v = cal.measured.ad_ref;
    double low = (r[0] + r[1]) * v / r[1] * cal.ideal.volt_scale[c][0] / cal.measured.volt_scale[c][0];
    double p = 1.0 / (1.0 / r[1] + 1.0 / (r[2] + r[3]));
    double vt = (r[2] + r[3]) * v / r[3];
    double high = (r[0] + p) * vt / p * cal.ideal.volt_scale[c][1] / cal.measured.volt_scale[c][1];
    EXPECT_GT(low, 6.0);
    EXPECT_LT(low, 8.0);
    EXPECT_GT(high, 25.0);
    EXPECT_LT(high, 30.0);
  }
}

TEST_F(FactoryCalibrationTest, CommentAndBiasLinesReadBack) {
  FactoryCalibration unit = make_factory_calibration();
  unit.comment = "Simulated unit, factory settings";
  unit.serial_number = 4711;
  unit.channel[1].ibias = FactoryBias{300.0f, 25.5f};
  Calibration cal = read_back(unit);
  EXPECT_EQ(cal.check_calibration(), 0);
  expect_same_values(unit, cal);
}

}  // namespace
}  // namespace zel::sim
