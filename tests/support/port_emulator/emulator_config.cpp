#include "emulator_config.h"

#include <cerrno>
#include <sstream>

#include "platform/clock.h"

namespace zel::emu {

namespace {

bool duration_ns(const std::string& text, std::int64_t& out) {
  // Microseconds are the finest the duration parser knows.
  Micros us = 0;
  if (text.size() > 2 && text.substr(text.size() - 2) == "us") {
    try {
      std::size_t used = 0;
      double v = std::stod(text.substr(0, text.size() - 2), &used);
      if (used != text.size() - 2 || !(v >= 0) || v > 1e12) return false;
      out = static_cast<std::int64_t>(v * 1000.0 + 0.5);
      return true;
    } catch (...) {
      return false;
    }
  }
  if (!parse_duration(text, us) || us > INT64_MAX / 1000) return false;
  out = us * 1000;
  return true;
}

}  // namespace

std::optional<EmulatorConfig> parse_emulator_config(const std::string& text, std::string* error) {
  EmulatorConfig c;
  c.pull_errno = EIO;
  std::istringstream words(text);
  std::string word;
  auto fail = [&](const std::string& why) -> std::optional<EmulatorConfig> {
    if (error) *error = why;
    return std::nullopt;
  };
  while (words >> word) {
    const auto eq = word.find('=');
    if (eq == std::string::npos) return fail("no '=' in '" + word + "'");
    const std::string key = word.substr(0, eq), value = word.substr(eq + 1);
    if (key == "device") {
      c.device = value;
    } else if (key == "scenario") {
      c.scenario = value;
    } else if (key == "latency") {
      if (!duration_ns(value, c.latency_ns)) return fail("bad latency '" + value + "'");
    } else if (key == "clock") {
      if (value != "virtual" && value != "real") return fail("clock is virtual or real");
      c.virtual_clock = value == "virtual";
    } else if (key == "icount") {
      if (value != "0" && value != "1") return fail("icount is 0 or 1");
      c.icount = value == "1";
    } else if (key == "pull") {
      PullWindow w;
      const auto dash = value.find('-');
      if (!duration_ns(value.substr(0, dash), w.from_ns)) return fail("bad pull '" + value + "'");
      if (dash != std::string::npos && !duration_ns(value.substr(dash + 1), w.until_ns))
        return fail("bad pull '" + value + "'");
      if (w.until_ns <= w.from_ns) return fail("pull ends before it begins");
      c.pulls.push_back(w);
    } else if (key == "pull_errno") {
      if (value == "EIO")
        c.pull_errno = EIO;
      else if (value == "ENODEV")
        c.pull_errno = ENODEV;
      else
        return fail("pull_errno is EIO or ENODEV");
    } else if (key == "ioctl_cost") {
      if (!duration_ns(value, c.ioctl_cost_ns)) return fail("bad ioctl_cost '" + value + "'");
    } else if (key == "log") {
      c.log = value;
    } else if (key == "report") {
      c.report = value;
    } else {
      return fail("unknown key '" + key + "'");
    }
  }
  if (c.device.empty()) return fail("no device=");
  return c;
}

}  // namespace zel::emu
