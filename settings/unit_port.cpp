#include "settings/unit_port.h"

#include "ui/console_helpers.h"

namespace zel {

PortRequest port_request(const Settings& s) {
  PortRequest r;
  r.port = s.port;
  r.device = s.device;
  r.extra_delay_us = s.line_delay_auto ? 0 : s.line_delay;
  r.line_delay_auto = s.line_delay_auto;
  return r;
}

std::unique_ptr<Analyzer> open_analyzer() {
  auto a = std::make_unique<Analyzer>(settings ? port_request(*settings) : PortRequest{});
  // A port that reports late, or a unit that did not answer its timing: what
  // the program found stays on the screen until a key.
  if (!a->line_delay_note.empty() && (extra_line_delay_us() > 0 || measured_latency_us() < 0))
    hit_any_key(PauseMode::Arm);
  if (a->open_status == 0 && settings) record_access_ad(*settings, a->access_ad[0], a->access_ad[1]);
  return a;
}

}  // namespace zel
