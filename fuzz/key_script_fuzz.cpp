// A --keys script: parsed, then read to its end as the program would, each
// key at its time on a fresh simulated clock.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/fuzz_harness.h"
#include "platform/keyboard.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zel::fuzz::set_up();
  std::string text = zel::fuzz::as_text(data, size);
  zel::fuzz::run([&text] {
    auto clock = std::make_unique<zel::SimClock>(0.0);
    zel::SimClock& c = *clock;
    zel::platform().clock = std::move(clock);
    zel::ScriptedKeys script;
    if (!script.parse(text).empty()) return;
    // Ends with the exit for a script that ran out.
    for (;;) {
      if (script.key_waiting()) {
        script.read_key();
        script.shift_flags();
        continue;
      }
      auto next = script.next_key_time();
      zel::Micros now = c.now();
      if (next && *next > now) c.advance(*next - now);
    }
  });
  return 0;
}
