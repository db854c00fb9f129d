#include "sim/factory_calibration.h"

#include <charconv>
#include <cmath>
#include <locale>
#include <sstream>

namespace zel::sim {

namespace {

// The load steps of the standard unit, mA.
constexpr std::array<float, 16> STANDARD_LOADS{0,   50,  100, 200,  300,  400,  500,  600,
                                               700, 800, 1000, 1100, 1200, 1300, 1400, 1500};
// Channel 2 of the unit whose channels differ: finer steps at the bottom, a
// higher top.
constexpr std::array<float, 16> OTHER_LOADS{0,   25,  75,  150, 250,  350,  450,  550,
                                            650, 750, 900, 1050, 1200, 1350, 1600, 1800};
// How far each step of this unit is off its design value, per cent.
constexpr std::array<std::array<double, 16>, 2> LOAD_DEVIATION{{
    {0, 1.2, -0.9, 0.7, -0.6, 0.6, -0.4, 0.5, -0.2, 0.2, -0.3, 0.3, -0.2, 0.4, -0.3, 0.2},
    {0, -1.4, 0.8, -0.65, 0.5, -0.5, 0.45, -0.5, 0.5, -0.25, 0.4, -0.3, 0.3, -0.2, 0.35, -0.35},
}};

float rounded(double v, double step) { return static_cast<float>(std::round(v / step) * step); }

FactoryChannel standard_channel(int c) {
  FactoryChannel ch;
  const bool first = c == 0;
  ch.charger_v = {15.0f, first ? 14.94f : 15.03f};
  ch.temp = {1.3f, first ? 1.312f : 1.296f};
  ch.volt_scale[0] = {5.0f, first ? 5.012f : 4.993f};
  ch.volt_scale[1] = {20.0f, first ? 19.96f : 20.04f};
  for (int j = 0; j < 16; ++j) {
    double ideal = STANDARD_LOADS[j];
    ch.load[j] = {STANDARD_LOADS[j], rounded(ideal * (1.0 + LOAD_DEVIATION[c][j] / 100.0), 0.1)};
  }
  ch.iamp_gain = {1000.0f, first ? 994.0f : 1006.0f};
  ch.iamp_offset = first ? 1.2f : -0.8f;
  ch.isource = {1200.0f, first ? 1185.0f : 1192.0f};
  // 18k over 10k reads about 7 V on the low range; the high range puts
  // 13k + 6.8k beside the 10k and taps 6.8k, for about 27 V.
  ch.attn = {18000.0f, 10000.0f, 13000.0f, 6800.0f};
  return ch;
}

void set_load_table(FactoryChannel& ch, int c, const std::array<float, 16>& table) {
  for (int j = 0; j < 16; ++j)
    ch.load[j] = {table[j], rounded(table[j] * (1.0 + LOAD_DEVIATION[c][j] / 100.0), 0.1)};
}

// High-current settings in A. Setting 0 mirrors a load of nothing: the
// circuit is armed but gives no current. The others rise in steps of 1/4 A,
// and this unit's measured values are off by a binary fraction, so that
// the mA the program derives (A × 1000) are exact.
void set_high_current(FactoryChannel& ch, int c) {
  ch.high_ichg.clear();
  ch.high_ichg.push_back({0.0f, 0.0f});
  for (int j = 1; j < 16; ++j) {
    float amps = 1.5f + 0.25f * static_cast<float>(j);
    ch.high_ichg.push_back({amps, amps + (c == 0 ? -1.0f / 64 : 1.0f / 128)});
  }
}

std::string number(float v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string("-1");
}

std::string pair(const CalPair& p) { return number(p.ideal) + " " + number(p.measured); }

}  // namespace

FactoryCalibration make_factory_calibration(const FactoryOptions& options) {
  FactoryCalibration cal;
  cal.fan = options.fan;
  cal.ad_bits = options.ad_bits;
  cal.power_supply = options.power_supply;
  cal.ad_ref = {2.5f, 2.4962f};
  cal.supply_v = {15.0f, 15.06f};
  cal.supply_r = {68000.0f, 8200.0f};
  for (int c = 0; c < 2; ++c) {
    FactoryChannel& ch = cal.channel[c];
    ch = standard_channel(c);
    if (options.high_current) set_high_current(ch, c);
  }
  if (options.channels_differ) {
    set_load_table(cal.channel[1], 1, OTHER_LOADS);
    cal.channel[1].max_load_current = 1800;
    cal.channel[1].max_power = 12.0f;
  }
  return cal;
}

bool factory_options_from_name(const std::string& name, FactoryOptions& options) {
  FactoryOptions o;
  std::string words = name;
  for (char& ch : words)
    if (ch == ',') ch = '+';
  std::string word;
  std::istringstream in(words);
  while (std::getline(in, word, '+')) {
    if (word == "default") o = FactoryOptions{};
    else if (word == "fan") o.fan = true;
    else if (word == "no_fan") o.fan = false;
    else if (word == "ad8") o.ad_bits = 8;
    else if (word == "ad10") o.ad_bits = 10;
    else if (word == "channels_differ") o.channels_differ = true;
    else if (word == "high_current") o.high_current = true;
    else if (word == "supply_1471") o.power_supply = 1471;
    else if (word == "supply_15101") o.power_supply = 15101;
    else if (word == "supply_1") o.power_supply = 1;
    else return false;
  }
  options = o;
  return true;
}

std::string calibration_file_text(const FactoryCalibration& cal) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << "ZEL calibration file\n";
  out << "* Factory calibration of the simulated unit\n";
  out << "version: " << cal.version << "\n";
  out << "model: " << cal.model << "\n";
  out << "serial_number: " << cal.serial_number << "\n";
  out << "options: " << (cal.fan ? 1 : 0) << " " << cal.ad_bits << " 0\n";
  out << "PowerSupply: " << cal.power_supply << "\n";
  if (!cal.comment.empty()) out << "comment: " << cal.comment << "\n";
  out << "ADref: " << pair(cal.ad_ref) << "\n";
  out << "supplyV: " << pair(cal.supply_v) << "\n";
  out << "supplyR: " << number(cal.supply_r[0]) << " " << number(cal.supply_r[1]) << "\n";
  for (int c = 0; c < 2; ++c) {
    const FactoryChannel& ch = cal.channel[c];
    out << "* Channel " << c + 1 << "\n";
    out << "limits: " << c << " " << number(ch.max_power) << " " << ch.max_load_current << " "
        << ch.overtemp_limit << "\n";
    if (cal.fan)
      out << "fan: " << c << " " << number(ch.fan_on_power) << " " << number(ch.fan_overtemp_limit) << "\n";
    out << "chargerV: " << c << " " << pair(ch.charger_v) << "\n";
    out << "temp: " << c << " " << pair(ch.temp) << "\n";
    for (int r = 0; r < 2; ++r) out << "cal: " << c << " " << r << " " << pair(ch.volt_scale[r]) << "\n";
    for (int j = 0; j < 16; ++j) out << "load: " << c << " " << j << " " << pair(ch.load[j]) << "\n";
    for (std::size_t j = 0; j < ch.high_ichg.size() && j < 16; ++j)
      out << "highIchg: " << c << " " << j << " " << pair(ch.high_ichg[j]) << "\n";
    out << "IAmpGain: " << c << " " << pair(ch.iamp_gain) << " " << number(ch.iamp_offset) << "\n";
    out << "ISource: " << c << " " << pair(ch.isource) << "\n";
    if (ch.ibias)
      out << "ibias_kRnA: " << c << " " << number(ch.ibias->bias_a) << " " << number(ch.ibias->bias_b) << "\n";
    for (int k = 0; k < 4; ++k) out << "attn: " << c << " " << k << " " << number(ch.attn[k]) << "\n";
    out << "IShunt: " << c << " " << number(ch.ishunt) << "\n";
    out << "IShuntS: " << c << " " << number(ch.ishunt_s) << "\n";
    out << "IAmpRes: " << c << " " << number(ch.iamp_res) << "\n";
    out << "LEDR: " << c << " " << number(ch.led_r) << "\n";
  }
  return out.str();
}

}  // namespace zel::sim
