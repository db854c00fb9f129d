// A scenario file, and the simulated unit it describes running for a few
// minutes of simulated time with a load and a charger on.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_harness.h"
#include "sim/faults.h"
#include "sim/factory_calibration.h"
#include "sim/scenario.h"
#include "sim/unit_factory.h"
#include "sim/unit_hardware.h"
#include "sim/unit_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zel::fuzz::set_up();
  std::string text = zel::fuzz::as_text(data, size);
  zel::fuzz::run([&text] {
    std::string error;
    auto scenario = zel::sim::parse_scenario(text, &error);
    if (!scenario) return;
    using namespace zel::sim;
    // A pack's state file is read and written by the program, not by the
    // scenario's reader (pack_state has a target of its own): no files here.
    for (ChannelSetup& c : scenario->channels) c.state_file.clear();
    FactoryCalibration cal = make_factory_calibration(factory_options_for(scenario->unit));
    FaultSchedule faults;
    for (const auto& f : scenario->faults) faults.add(f);
    UnitModel model(hardware_from(cal, scenario->unit), *scenario, &faults);
    // A middle load step on channel 1, the charger on channel 2, the fan.
    std::uint16_t word = static_cast<std::uint16_t>(8 * reg::LOAD_LSB[0] | reg::ACTIVE[0] |
                                                    reg::CHARGER[1] | reg::FAN);
    model.set_word(word, 0);
    for (zel::Micros t = 0; t <= 300 * zel::MICROS_PER_SECOND; t += 60 * zel::MICROS_PER_SECOND) {
      model.advance_to(t);
      for (int input = 0; input < 16; ++input) model.convert(input, t);
    }
    // Where a fault begins, the unit must still be simulated.
    for (const auto& f : scenario->faults) {
      if (f.start < 300 * zel::MICROS_PER_SECOND || f.start > 3600 * zel::MICROS_PER_SECOND) continue;
      model.advance_to(f.start + zel::MICROS_PER_SECOND);
      model.convert(0, f.start + zel::MICROS_PER_SECOND);
    }
  });
  return 0;
}
