#include "settings/unit_port.h"

namespace zel {

PortRequest port_request(const Settings& s) {
  PortRequest r;
  r.port = s.port;
  r.device = s.device;
  r.extra_delay_us = s.line_delay;
  return r;
}

std::unique_ptr<Analyzer> open_analyzer() {
  auto a = std::make_unique<Analyzer>(settings ? port_request(*settings) : PortRequest{});
  if (a->open_status == 0 && settings) record_access_ad(*settings, a->access_ad[0], a->access_ad[1]);
  return a;
}

}  // namespace zel
