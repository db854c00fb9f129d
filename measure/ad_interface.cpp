#include "measure/ad_interface.h"

#include <cmath>

#include "link/control_word.h"
#include "link/line_protocol.h"
#include "link/timing.h"
#include "platform/exit.h"

namespace zel {

namespace {

constexpr float SENSOR_SLOPE = 0.002265f;  // V per degree, per sensor
constexpr float SENSOR_REFERENCE_C = 20.0f;

int channel_of(const std::array<int, 2>& inputs, int input) {
  for (int k = 0; k < 2; ++k)
    if (inputs[k] == input) return k;
  return -1;
}

}  // namespace

AdInterface::AdInterface(const PortRequest& request) : HighLevelInterface(request) {}

void AdInterface::configure_ad(int bits, int extended) {
  requested_ad_bits = static_cast<std::uint16_t>(bits);
  if (bits == 8) {
    ad_bits = 8, full_scale = 255, half_scale = 128, ad_width = 12, voltage_decimals = 2;
  } else {
    ad_bits = 10, full_scale = 1023, half_scale = 512, ad_width = 14, voltage_decimals = 3;
  }
  if (extended) {
    extended_ad = 1;
    voltage_decimals = static_cast<std::uint16_t>(std::min(voltage_decimals + 1, 3));
  } else {
    extended_ad = 0;
  }
}

void AdInterface::reset_measurement() {
  additional = {};
  num_ad_bits = ad_bits;
  serial_number = cal.measured.serial_number;
}

std::int32_t AdInterface::read_raw(int input) {
  std::int32_t r = read_ad(input);
  return r < 0 ? -1 : r;
}

float AdInterface::input_volts(std::int32_t raw) const {
  return static_cast<float>(raw) * cal.measured.ad_ref / static_cast<float>(full_scale);
}

float AdInterface::battery_volts(int k, float v, std::string* text) const {
  const auto& r = cal.measured.attn[k];
  for (float x : r)
    if (x <= 0) {
      if (text) *text = "***";
      return v;
    }
  bool high = read_sp(1) & RANGE_MASK[k];
  int range = high ? 1 : 0;
  float u;
  if (high) {
    float p = 1.0f / (1.0f / r[1] + 1.0f / (r[2] + r[3]));
    float vt = (r[2] + r[3]) * v / r[3];
    u = (r[0] + p) * vt / p;
  } else {
    u = (r[0] + r[1]) * v / r[1];
  }
  if (text) *text = "V";
  return u * cal.ideal.volt_scale[k][range] / cal.measured.volt_scale[k][range];
}

float AdInterface::convert_reading(std::int32_t raw, int input, std::string* text) const {
  std::string t = "undef";
  float v = static_cast<float>(raw);
  if (raw < 0) {
    t = "*err";
  } else {
    const CalData& m = cal.measured;
    const CalData& id = cal.ideal;
    v = input_volts(raw);
    if (int k = channel_of(AD_BATTERY_CURRENT, input); k >= 0) {
      float g = m.iamp_res[k] / 1000.0f + 1.0f;
      v = v * 1000.0f / g / m.ishunt[k];
      v = v * id.iamp_gain[k] / m.iamp_gain[k] + m.iamp_offset[k];
      t = "mA";
    } else if (int b = channel_of(AD_BATTERY_VOLTAGE, input); b >= 0) {
      v = battery_volts(b, v, &t);
    } else if (input == AD_SUPPLY) {
      v = (m.supply_r[0] + m.supply_r[1]) * v / m.supply_r[1] * id.supply_v / m.supply_v;
      t = "V";
    } else if (int c = channel_of(AD_CHARGER_VOLTAGE, input); c >= 0) {
      v = (m.supply_r[0] + m.supply_r[1]) * v / m.supply_r[1] * id.charger_v[c] / m.charger_v[c];
      t = "V";
    } else if (input == 5 || input == 11 || ((input == 12 || input == 13) && ad_bits == 10)) {
      t = "V";
    } else if (input == AD_TEMPERATURE) {
      t = DEGREES_C;
      std::uint16_t w = read_sp(1);
      float volts = v;
      for (int k = 0; k < 2; ++k)
        if (w & TEMP_SELECT_MASK[k])
          v = SENSOR_REFERENCE_C - (volts - m.temp[k]) / (2 * SENSOR_SLOPE);
    }
    if (raw == full_scale && t != "undef") t = "*OV";
  }
  if (text) *text = t;
  return v;
}

float AdInterface::average_reading(int input, std::string* text, int n) {
  float sum = 0;
  int used = 0;
  for (int i = 0; i < n; ++i) {
    float v = convert_reading(read_raw(input), input, text);
    if (v == -1.0f) continue;
    sum += v;
    ++used;
  }
  return used ? sum / static_cast<float>(used) : -1.0f;
}

float AdInterface::full_scale_voltage(int ch, int range) {
  range_select(ch, range ? SwitchOp::Set : SwitchOp::Clear);
  return convert_reading(full_scale, AD_BATTERY_VOLTAGE[ch]);
}

float AdInterface::read_battery(int ch, std::int32_t& raw, std::string* text) {
  raw = read_raw(AD_BATTERY_VOLTAGE[ch]);
  float v = convert_reading(raw, AD_BATTERY_VOLTAGE[ch], text);
  last_voltage[ch] = v;
  return v;
}

float AdInterface::measure_battery(int ch, RangeMode mode, int charger, std::string* text) {
  int first = ch == BOTH_CHANNELS ? 0 : ch;
  int last = ch == BOTH_CHANNELS ? 1 : ch;
  if (mode == RangeMode::SetThresholds) {
    for (int k = first; k <= last; ++k) {
      float f = full_scale_voltage(k, 0);
      range_up_threshold[k] = 0.98f * f;
      range_down_threshold[k] = 0.9f * f;
    }
    return 0;
  }
  std::array<bool, 2> was_charging{false, false};
  for (int k = first; k <= last; ++k) {
    was_charging[k] = charger_on(k);
    if (charger == 1 && was_charging[k]) set_charger(k, 0, 0);
  }
  // The first channel's text, a later one's only over a good reading.
  std::string combined;
  auto report = [&](const std::string& t) {
    if (combined.empty() || combined[0] != '*') combined = t;
    if (text) *text = combined;
  };
  for (int k = first; k <= last; ++k) {
    std::string t;
    std::int32_t raw = 0;
    float v = read_battery(k, raw, &t);
    if (v == -1.0f) {
      report(t);
      return -1.0f;
    }
    if (mode == RangeMode::Auto) {
      bool high = read_sp(1) & RANGE_MASK[k];
      bool switched = false;
      if (high && raw != 0 && v < range_down_threshold[k]) {
        range_select(k, SwitchOp::Clear);
        switched = true;
      } else if (!high && raw == 0) {
        range_select(k, SwitchOp::Set);
      } else if (!high && v > range_up_threshold[k]) {
        range_select(k, SwitchOp::Set);
        switched = true;
      }
      if (switched) {
        timer_delay(1);
        // A failed re-read is a failed reading, not a value to average in.
        if (read_battery(k, raw, &t) == -1.0f) {
          report(t);
          return -1.0f;
        }
      }
    }
    report(t);
  }
  if (charger == 1)
    for (int k = first; k <= last; ++k)
      if (was_charging[k]) set_charger(k, 1, 0);
  float sum = 0;
  for (int k = first; k <= last; ++k) sum += last_voltage[k];
  return sum / static_cast<float>(last - first + 1);
}

float AdInterface::circuit_drain_ma(int k, float u) const {
  const CalData& m = cal.measured;
  float led = (u >= 1.7f && m.led_r[k] != 0) ? (u - 1.7f) / m.led_r[k] : 0.0f;
  if (m.ibias[k].given == 1) {
    float divider = m.ibias[k].bias_a != 0 ? u / (m.ibias[k].bias_a * 1000.0f) : 0.0f;
    return 1000.0f * (m.ibias[k].bias_b / 1e9f + led + divider);
  }
  const auto& r = m.attn[k];
  bool high = read_sp(1) & RANGE_MASK[k];
  float resistance = 0;
  if (high) {
    float parallel = 1.0f / r[1] + 1.0f / (r[2] + r[3]);
    resistance = r[0] + (parallel != 0 && std::isfinite(parallel) ? 1.0f / parallel : 0.0f);
  } else {
    resistance = r[0] + r[1];
  }
  float divider = resistance > 0 && std::isfinite(resistance) ? u / resistance : 0.0f;
  return 1000.0f * (led + divider);
}

float AdInterface::read_temperature(int ch, TempKind kind) {
  if (ch & 0x80) return -1000.0f;
  std::uint16_t saved = read_sp(1);
  modify_sp(WordOp::Set, TEMP_SELECT_MASK[ch], 0);
  modify_sp(WordOp::Clear, TEMP_SELECT_MASK[1 - ch], 0);
  float value;
  if (kind == TempKind::Degrees) {
    value = average_reading(AD_TEMPERATURE, nullptr, 1);
  } else if (kind == TempKind::InputVolts) {
    value = input_volts(read_raw(AD_TEMPERATURE));
  } else {
    ZEL_ASSERT(0, "AD");
    value = -100.0f;
  }
  if (write_sp(saved) != 0) return -101.0f;
  return value;
}

float AdInterface::resolution(int input, std::string* text) const {
  std::string t;
  float r = std::fabs(convert_reading(1, input, &t) - convert_reading(0, input, nullptr));
  if (t == "V") {
    r *= 1000.0f;
    t = "mV";
  }
  if (text) *text = t;
  return r;
}

float AdInterface::additional_channel_reading(int, std::string* text, int) {
  if (text) *text = "";
  return 0.0f;
}

}  // namespace zel
