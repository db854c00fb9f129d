// The simulated unit's electrical make-up: the "true" values of its parts,
// which its factory calibration file describes (the file's measured values
// are this unit's, its ideal ones the design's). The physics turns currents
// and voltages into A/D counts with these, so that the program's
// conversions give the physical values back.
#pragma once

#include <array>
#include <cstdint>

namespace zel::sim {

// The unit's control register as its circuit is wired: which bit of the
// 16-bit word drives what. The simulated unit reads its register itself, as
// the real one does; it shares no header with the program that writes it.
namespace reg {
constexpr std::array<std::uint16_t, 2> LOAD_LSB{0x0001, 0x0010};  // 4-bit load field
constexpr std::array<std::uint16_t, 2> CHARGER{0x0100, 0x1000};
constexpr std::array<std::uint16_t, 2> HIGH_RANGE{0x0200, 0x2000};
constexpr std::array<std::uint16_t, 2> ACTIVE{0x0400, 0x4000};  // LED and temperature select
constexpr std::uint16_t FAN = 0x0800;
// The bits that change what flows: loads, chargers, and the ranges (the
// input divider's draw).
constexpr std::uint16_t CURRENT_BITS = 0x00FF | CHARGER[0] | CHARGER[1] | HIGH_RANGE[0] | HIGH_RANGE[1];

constexpr int load_index(std::uint16_t word, int ch) { return (word / LOAD_LSB[ch]) & 0x0F; }
}  // namespace reg

struct ChannelHardware {
  std::array<double, 4> attn{};      // battery input divider R1..R4, ohms
  std::array<double, 2> volt_scale_ideal{};
  std::array<double, 2> volt_scale_measured{};
  double ishunt = 0.1;               // ohms
  double iamp_res = 0;               // current amplifier feedback resistor
  double iamp_gain_ideal = 1, iamp_gain_measured = 1;
  double iamp_offset = 0;            // mA
  double temp_at_20 = 1.3;           // sensor voltage at 20 degrees C
  double led_r = 0;                  // ohms; 0: no LED drain
  bool ibias_given = false;
  double bias_a = 0, bias_b = 0;
  std::array<double, 16> load{};     // true current of each load step, mA
  double isource = 1200;             // true charge source current, mA
  std::array<double, 16> high_ichg{};// true high-current charge settings, mA
  double charger_v_ideal = 1, charger_v_measured = 1;
  double max_power = 10;             // W without fan (for the heat-sink model)
};

struct UnitHardware {
  int ad_bits = 10;
  double ad_ref = 2.5;                 // volts at full scale
  double supply_r0 = 0, supply_r1 = 1; // supply and charger divider
  double supply_v_ideal = 1, supply_v_measured = 1;
  double supply_volts = 16.0;          // what the power supply gives
  bool fan = true;
  int high_current_for = -1;           // channel charged through its partner
  std::array<ChannelHardware, 2> ch{};
};

}  // namespace zel::sim
