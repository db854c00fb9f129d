// ZEL.CAL: the reading, the plausibility check and the current codes the
// program derives from what was read.
#include <cstddef>
#include <cstdint>
#include <sstream>

#include "fuzz/fuzz_harness.h"
#include "measure/calibration.h"
#include "measure/charge_codes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zel::fuzz::set_up();
  std::string text = zel::fuzz::as_text(data, size);
  zel::fuzz::run([&text] {
    zel::Calibration cal;
    std::istringstream in(text);
    if (cal.read_calibration(in) != 0) return;
    cal.check_calibration();
    for (int field = 0; field < zel::CAL_FIELD_COUNT; ++field)
      cal.check_calibration(static_cast<zel::CalField>(field));
    for (int ch = 0; ch < zel::NUM_CHAN; ++ch) {
      for (unsigned code : {0u, 1u, 1200u, 63999u, unsigned{zel::FULL_CHARGE},
                            unsigned{zel::OLD_FULL_CHARGE}})
        cal.current_ma(ch, code, 0.5f);
      for (int i = 0; i < zel::NUM_LOAD; ++i) cal.current_ma(ch, zel::HIGH_CHG_CURRENT + i, 1.0f);
    }
  });
  return 0;
}
