#include "analysis/report_device.h"

#include <filesystem>
#include <locale>
#include <system_error>

#include "platform/files.h"
#include "platform/serial_text_output.h"

namespace zel {

namespace {

bool same_file(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  bool same = std::filesystem::equivalent(a, b, ec);
  return !ec && same;
}

}  // namespace

bool is_console_device(const std::string& name) {
  return classify_device(name).kind == DeviceKind::Console;
}

std::unique_ptr<std::ostream> open_report_device(const std::string& name,
                                                 const std::string& reading) {
  DeviceName device = classify_device(name);
  std::unique_ptr<std::ostream> out;
  if (device.kind == DeviceKind::Serial) {
    out = open_serial_text_output(device.path);
  } else {
    if (device.kind == DeviceKind::File && same_file(resolve_existing(name), reading))
      return nullptr;
    out = open_output(name);
  }
  if (out) out->imbue(std::locale::classic());
  return out;
}

}  // namespace zel
