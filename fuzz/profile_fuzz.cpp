// A .bap battery profile as the profile prompts read it, and once read, the
// same profile saved and read back: saving must not change it again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "fuzz/fuzz_harness.h"
#include "measure/analyzer.h"
#include "profile/profile_file.h"
#include "profile/profile_holder.h"
#include "settings/settings.h"
#include "shell/unit_ports.h"
#include "sim/scenario.h"

namespace {

// The holder's unit: the simulated one, opened once.
zel::Analyzer& unit() {
  static zel::Settings record;
  static std::unique_ptr<zel::Analyzer> analyzer = [] {
    zel::settings = &record;
    zel::use_line_ports(zel::sim::default_scenario());
    zel::set_device_override("sim");
    std::unique_ptr<zel::Analyzer> a;
    zel::fuzz::run([&a] { a = std::make_unique<zel::Analyzer>(zel::PortRequest{}); });
    if (!a || a->open_status != 0) {
      std::fprintf(stderr, "zel fuzz: the simulated unit did not open\n");
      std::abort();
    }
    return a;
  }();
  return *analyzer;
}

// The profile's text when the file reads without ending the program.
bool read_as_text(const std::string& name, std::string& text) {
  zel::ProfileHolder holder(unit());
  int result = 1;
  int status = zel::fuzz::run([&] { result = zel::read_profile(holder, name); });
  if (status != -1 || result != 0) return false;
  text = zel::profile_text(holder.profile);
  return true;
}

// A CR before a line end belongs to the line end (DOS files), not to the
// value: a description read with one loses it when saved again.
std::string without_cr(std::string text) {
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
  return text;
}

// Control characters and bytes above 126 as \xNN, so that a difference shows.
std::string visible(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '\n' || (c >= 32 && c < 127)) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zel::fuzz::set_up();
  unit();
  zel::fuzz::write_file("FUZZ.BAP", data, size);
  std::string saved;
  if (!read_as_text("FUZZ.BAP", saved)) return 0;
  zel::fuzz::write_file("SAVED.BAP", reinterpret_cast<const std::uint8_t*>(saved.data()),
                        saved.size());
  std::string again;
  if (!read_as_text("SAVED.BAP", again) || without_cr(again) != without_cr(saved)) {
    std::fprintf(stderr, "zel fuzz: a saved profile reads back differently\n--- saved\n%s\n"
                         "--- read back and saved again\n%s\n",
                 visible(saved).c_str(), visible(again).c_str());
    std::abort();
  }
  return 0;
}
