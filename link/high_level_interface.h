// The command layer: named operations on the bits of the unit's control
// word, the A/D conversion frame with its retries, and the reset sequence.
// Base of the device object chain that ends in Analyzer.
#pragma once

#include <cstdint>
#include <string>

#include "link/line_protocol.h"

namespace zel {

// The operation codes of the unit's switches: clear, set, toggle; any other
// value only asks.
enum class SwitchOp { Clear = 0, Set = 1, Query = 2, Toggle = 100 };

class HighLevelInterface {
 public:
  // Selects and probes the port; if it answers, resets the unit to the
  // default control word.
  explicit HighLevelInterface(const PortRequest& request);
  // Leaves the unit with the default control word.
  virtual ~HighLevelInterface();
  HighLevelInterface(const HighLevelInterface&) = delete;
  HighLevelInterface& operator=(const HighLevelInterface&) = delete;

  // keep 1 resends the current word, anything else sends the default word.
  int reset_unit(int keep);
  // Raw value 0 .. 2^num_ad_bits - 1, or a negative error (-1..-10 broken
  // frame, -18 no end of frame, -19 unit busy).
  int read_ad_frame(int cmd);
  std::int32_t read_ad(int cmd);

  // Each returns the switch's state: range_select as it was before, the
  // others as they are after.
  int range_select(int ch, SwitchOp op);
  int set_load_index(int ch, int index);
  int load_index(int ch) const;
  int set_charger(int ch, int on, int with_active);
  int charger_on(int ch) const;
  int set_active(int ch, SwitchOp op);
  int set_fan(SwitchOp op);
  int unit_powered() const;
  int microcontroller_revision() const { return 1; }

  std::uint16_t status = 0;  // 0 port usable, 1 no serial port could be opened
  std::uint16_t num_ad_bits = 0;
  std::uint16_t serial_number = 1;
  std::uint16_t port = 0;
  std::uint16_t reserved = 0;
  // What selecting the port had to say, for the caller to show.
  std::string port_messages;
  // Of those, the line delay the start-up chose, or "".
  std::string line_delay_note;
};

}  // namespace zel
