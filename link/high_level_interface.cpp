#include "link/high_level_interface.h"

#include "link/control_word.h"
#include "link/line_protocol.h"
#include "platform/exit.h"

namespace zel {

HighLevelInterface::HighLevelInterface(const PortRequest& request) {
  status = select_port(request, &port_messages) == 0 ? 1 : 0;
  if (status == 0) {
    reset_unit(0);
    // The reset's handshakes timed the port's answers (line_delay=auto).
    line_delay_note = line_delay_report();
    port_messages += line_delay_note;
  }
  port = request.port;
  num_ad_bits = 0;
  serial_number = 1;
  reserved = 0;
}

HighLevelInterface::~HighLevelInterface() {
  if (status == 0) reset_unit(0);
}

int HighLevelInterface::reset_unit(int keep) {
  std::uint16_t word = keep == 1 ? read_sp(1) : DEFAULT_CONTROL_WORD;
  hold_control(HoldOp::Reset);
  break_off();
  force_data_one();
  clock_high();
  // The fan line rises once while bit 9 is clear: the unit's reset strobe.
  std::uint16_t saved = read_sp(1);
  modify_sp(WordOp::Clear, FAN_MASK, 0);
  modify_sp(WordOp::Clear, RANGE_MASK[0], 0);
  modify_sp(WordOp::Set, FAN_MASK, 0);
  write_sp(saved);
  return write_sp(word);
}

int HighLevelInterface::read_ad_frame(int cmd) {
  if (dsr_asserted()) {
    line_delay();
    line_delay();
    if (dsr_asserted()) {
      reset_unit(1);
      if (dsr_asserted()) return -19;
    }
  }
  ZEL_ASSERT(num_ad_bits, "HLI_III");
  std::uint16_t value = 0xFFFF;
  for (int i = 0; i < num_ad_bits; ++i) {
    set_data(cmd & 0x08);
    cmd <<= 1;
    if (dsr_changed()) {
      force_data_one();
      clock_high();
      return -(i + 1);
    }
    clock_low();
    int bit = ri_asserted();
    value = static_cast<std::uint16_t>((value << 1) | bit);
    clock_high();
  }
  set_data(1);
  // RI asserted reads as 0: the complement, masked to the frame's bits.
  const int mask = (1 << num_ad_bits) - 1;
  if (dsr_changed()) return ~value & mask;
  line_delay();
  if (dsr_changed()) return ~value & mask;
  return -18;
}

std::int32_t HighLevelInterface::read_ad(int cmd) {
  read_ad_frame(cmd);  // primes: its result belongs to the previous input
  for (int i = 0; i < 6; ++i) {
    int r = read_ad_frame(cmd);
    if (r >= 0) return r;
  }
  read_ad_frame(cmd);
  return -1;
}

int HighLevelInterface::range_select(int ch, SwitchOp op) {
  int was = (read_sp(1) & RANGE_MASK[ch]) ? 1 : 0;
  if (op == SwitchOp::Clear) modify_sp(WordOp::Clear, RANGE_MASK[ch], 0);
  if (op == SwitchOp::Set) modify_sp(WordOp::Set, RANGE_MASK[ch], 0);
  return was;
}

int HighLevelInterface::set_load_index(int ch, int index) {
  return modify_sp(WordOp::Replace, static_cast<std::uint16_t>(index * LOAD_UNIT[ch]),
                   static_cast<std::uint16_t>(LOAD_UNIT[ch] * 15));
}

int HighLevelInterface::load_index(int ch) const { return load_index_of_word(read_sp(1), ch); }

int HighLevelInterface::set_charger(int ch, int on, int with_active) {
  std::uint16_t mask = CHARGER_MASK[ch];
  if (with_active & 1) mask |= ACTIVE_MASK[ch];
  return modify_sp(WordOp::SetOrClear, mask, static_cast<std::uint16_t>(on));
}

int HighLevelInterface::charger_on(int ch) const { return (read_sp(1) & CHARGER_MASK[ch]) ? 1 : 0; }

int HighLevelInterface::set_active(int ch, SwitchOp op) {
  if (ch == 2) return 1;
  bool on = read_sp(1) & ACTIVE_MASK[ch];
  if (op == SwitchOp::Set || (op == SwitchOp::Toggle && !on)) {
    modify_sp(WordOp::Set, ACTIVE_MASK[ch], 0);
  } else if (op == SwitchOp::Clear || (op == SwitchOp::Toggle && on)) {
    modify_sp(WordOp::Clear, ACTIVE_MASK[ch], 0);
  }
  return (read_sp(1) & ACTIVE_MASK[ch]) ? 1 : 0;
}

int HighLevelInterface::set_fan(SwitchOp op) {
  bool on = read_sp(1) & FAN_MASK;
  if (op == SwitchOp::Toggle) op = on ? SwitchOp::Clear : SwitchOp::Set;
  if (op == SwitchOp::Set) {
    int range = range_select(0, SwitchOp::Clear);
    modify_sp(WordOp::Set, FAN_MASK, 0);
    range_select(0, range ? SwitchOp::Set : SwitchOp::Clear);
  } else if (op == SwitchOp::Clear) {
    modify_sp(WordOp::Clear, FAN_MASK, 0);
  }
  return (read_sp(1) & FAN_MASK) ? 1 : 0;
}

int HighLevelInterface::unit_powered() const { return cts_asserted(); }

}  // namespace zel
