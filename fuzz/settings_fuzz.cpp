// ZEL.INI as the program reads it at start-up.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_harness.h"
#include "settings/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zel::fuzz::set_up();
  zel::fuzz::write_file(zel::SETTINGS_FILE, data, size);
  zel::fuzz::run([] {
    zel::Settings s;
    zel::read_settings(s);
  });
  return 0;
}
