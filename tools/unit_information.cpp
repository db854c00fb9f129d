/*
 * Prints one page about the opened unit. Identity and fan option come from the measured
 * calibration data; the range figures come from a loop that switches each channel to low and then
 * high range and asks for resolution and full scale after each switch. It returns without waiting
 * for a key, leaving a pause armed for the next page clear.
 */
#include "tools/unit_information.h"

#include <iomanip>
#include <string>

#include "measure/ad_interface.h"
#include "platform/console.h"
#include "ui/console_helpers.h"
#include "ui/constants.h"
#include "ui/manipulators.h"
#include "ui/stream_format.h"
#include "tools/unit_tool.h"

namespace zel {

void show_unit_information(UnitTool& tool) {
  if (!tool.analyzer) return;
  Analyzer& a = *tool.analyzer;
  StreamFormat keep(con());
  // A page of its own: the menu's next clear waits until it has been read.
  clear_screen(ClearMode::Page);
  con() << in_colour(7);
  a.reset_analyzer(0);
  const CalData& m = a.cal.measured;
  con() << "\n\n\n   " << m.model << " serial number " << m.serial_number << ", A/D:" << a.ad_bits
        << " bits.\n";
  // The revision query answers 1, which names the base firmware.
  con() << "   Microcontroller revision: " << "VEREVI\n";
  con() << "   Fan option is "
        << (m.fan_installed ? "installed." : "not installed.  Contact Quorvex for the fan upgrade!")
        << "\n";
  con() << std::fixed << std::showpoint << std::setprecision(1);
  con() << "\nBattery input ranges (resolution in brackets):\n";
  for (int ch = 0; ch < NUM_CHAN; ++ch) {
    const int input = AD_BATTERY_VOLTAGE[ch];
    std::string unit;
    // resolution() is told the input but not the range, so it is asked only after the switch;
    // full_scale_voltage() gets the range as 0 for low or 1 for high.
    a.range_select(ch, SwitchOp::Clear);
    float r = a.resolution(input, &unit);
    float v = a.full_scale_voltage(ch, 0);
    con() << "  Channel " << CHANNEL_NAME[ch] << " low range: " << v << "V (" << r << unit << ")";
    a.range_select(ch, SwitchOp::Set);
    r = a.resolution(input, &unit);
    v = a.full_scale_voltage(ch, 1);
    con() << ", high range: " << v << "V (" << r << unit << ").\n";
  }
  con() << "\nHigh power accessories installed:\n";
  con() << in_colour(7) << std::flush;
  hit_any_key(PauseMode::Arm);
}

}  // namespace zel
