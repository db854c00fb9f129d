#include "link/line_protocol.h"

#include "platform/exit.h"
#include "platform/platform.h"

namespace zel {

namespace {

constexpr std::uint16_t COM_TABLE[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr int HANDSHAKE_POLLS = 10002;
// A device chosen by path has no I/O address; select_port reports this.
constexpr std::uint16_t DEVICE_BY_PATH = 0xFFFF;

struct LineState {
  LinePortOpener opener;
  std::string device_override;
  unsigned extra_delay_us = 0;

  // Ports once opened stay open for the run (closing would toggle the lines).
  std::unique_ptr<LinePort> sim_port;
  std::unique_ptr<LinePort> serial_port;
  std::string serial_device;
  LinePort* line = nullptr;
  std::string line_device;   // identity of the port in use
  std::uint16_t port_base = 0;

  bool dtr = true;           // the modem-control shadow
  bool data_is_one = false;
  bool delay_calibrated = false;
  long delay_ns = 0;         // 0 until calibrated: every line delay empty
  std::uint16_t control_word = 0;
  bool bsp_hold = false;
  std::uint16_t held_writes = 0;
};

LineState& st() {
  static LineState s;
  return s;
}

ModemStatus read_status() {
  LinePort* p = st().line;
  if (!p) return {};
  return p->read_status();
}

// What a port setting stands for: its device and the number select_port
// reports for it.
struct Target {
  std::string device;
  std::uint16_t address = 0;
};

// The device of this run (--device), else the request's.
std::string chosen_device(const PortRequest& r) {
  if (!st().device_override.empty()) return st().device_override;
  return r.device;
}

Target target_for(const PortRequest& r) {
  Target t;
  const std::uint16_t port = r.port;
  if (std::string device = chosen_device(r); !device.empty()) {
    t.device = device;
    t.address = DEVICE_BY_PATH;
    for (int i = 0; i < 4; ++i)
      if (t.device == device_for_address(COM_TABLE[i])) t.address = COM_TABLE[i];
    return t;
  }
  t.address = (port >= 1 && port <= 4) ? COM_TABLE[port - 1] : port;
  t.device = device_for_address(t.address);
  return t;
}

std::uint16_t reported(std::uint16_t address) {
  for (int i = 0; i < 4; ++i)
    if (address == COM_TABLE[i]) return static_cast<std::uint16_t>(i + 1);
  return address;
}

void add_message(std::string* messages, const std::string& text) {
  if (messages) *messages += text;
}

// Finds the port for a device, opening it the first time.
LinePort* port_for(const std::string& device, std::string* messages) {
  LineState& s = st();
  if (device.empty()) return nullptr;
  if (device == "sim") {
    if (!s.sim_port && s.opener) s.sim_port = s.opener(device, nullptr);
    return s.sim_port.get();
  }
  if (s.serial_port && s.serial_device == device) return s.serial_port.get();
  if (!s.opener) return nullptr;
  std::string error;
  auto p = s.opener(device, &error);
  if (!p) {
    // Say why before the start-up reports the port as unusable.
    if (!error.empty()) add_message(messages, '\n' + error + '\n');
    return nullptr;
  }
  if (s.line == s.serial_port.get()) s.line = nullptr;
  s.serial_port = std::move(p);
  s.serial_device = device;
  return s.serial_port.get();
}

// The line delay is a timed busy wait of the clock. Under the simulated
// clock it costs no real time, and 10 microseconds is exact there.
void calibrate_delay(std::string* messages) {
  LineState& s = st();
  add_message(messages, "Setting up serial port..");
  long ns = 10'000;
  if (!sys_clock().simulated()) {
    // Check that the clock measures such short waits at all.
    Micros t0 = sys_clock().now();
    for (int i = 0; i < 100; ++i) sys_clock().spin(std::chrono::nanoseconds(10'000));
    if (sys_clock().now() - t0 <= 0) {
      add_message(messages, "UGH, unable to calibrate serial port, using default values.");
    }
  }
  add_message(messages, "..");
  s.delay_ns = ns;
  s.delay_calibrated = true;
  add_message(messages, "\n");
}

void set_dtr_line(bool asserted) {
  st().dtr = asserted;
  if (st().line) st().line->set_dtr(asserted);
}

void set_rts_line(bool asserted) {
  if (st().line) st().line->set_rts(asserted);
}

}  // namespace

std::uint16_t com_address(int com) { return (com >= 1 && com <= 4) ? COM_TABLE[com - 1] : 0; }

std::string device_for_address(std::uint16_t address) {
  for (int i = 0; i < 4; ++i)
    if (address == COM_TABLE[i]) return "/dev/ttyS" + std::to_string(i);
  return {};
}

void set_line_port_opener(LinePortOpener opener) { st().opener = std::move(opener); }
void set_device_override(const std::string& device) { st().device_override = device; }
const std::string& device_override() { return st().device_override; }
LinePort* current_line_port() { return st().line; }

void reset_line_protocol() {
  LinePortOpener opener = std::move(st().opener);
  st() = LineState{};
  st().opener = std::move(opener);
}

int port_present(const PortRequest& request) {
  LinePort* p = port_for(target_for(request).device, nullptr);
  return p && p->present() ? 1 : 0;
}

std::uint16_t select_port(const PortRequest& request, std::string* messages) {
  LineState& s = st();
  if (request.port == 0 && chosen_device(request).empty()) return reported(s.port_base);
  s.extra_delay_us = request.extra_delay_us;
  Target t = target_for(request);
  LinePort* p = port_for(t.device, messages);
  if (!p || !p->present()) return 0;
  // A new port or device: the line delay is calibrated again.
  if (t.device != s.line_device || !s.delay_calibrated) {
    s.line = p;
    s.line_device = t.device;
    calibrate_delay(messages);
  }
  s.line = p;
  s.port_base = t.address;
  return reported(t.address);
}

// --- primitives ---------------------------------------------------------------

void line_delay() {
  LineState& s = st();
  long ns = s.delay_ns + static_cast<long>(s.extra_delay_us) * 1000;
  if (ns <= 0) return;
  // Only a real line needs the busy wait, which burns the CPU.
  if (s.line && s.line->take_line_delay(std::chrono::nanoseconds(ns))) return;
  sys_clock().spin(std::chrono::nanoseconds(ns));
}

void break_on() {
  if (st().line) st().line->set_break(true);
  line_delay();
}

void break_off() {
  if (st().line) st().line->set_break(false);
  line_delay();
}

void clock_low() {
  set_dtr_line(false);
  line_delay();
}

void clock_high() {
  set_dtr_line(true);
  line_delay();
}

void set_data(int bit) {
  LineState& s = st();
  if (bit != 0 && !s.data_is_one) {
    set_rts_line(false);
    s.data_is_one = true;
    line_delay();
  } else if (bit == 0 && s.data_is_one) {
    set_rts_line(true);
    s.data_is_one = false;
    line_delay();
  }
}

void force_data_one() {
  set_rts_line(false);
  st().data_is_one = true;
  line_delay();
}

void reset_lines() {
  break_off();
  force_data_one();
  clock_high();
}

int dsr_asserted() { return read_status().dsr ? 1 : 0; }
int ri_asserted() { return read_status().ri ? 1 : 0; }
int cts_asserted() { return read_status().cts ? 1 : 0; }
int dsr_changed() { return read_status().dsr_changed ? 1 : 0; }

// --- words ------------------------------------------------------------------

int write_sp(std::uint16_t word) {
  LineState& s = st();
  s.control_word = word;
  if (s.bsp_hold) {
    hold_control(HoldOp::Count);
    return 0;
  }
  // Phase 1: the unit is idle.
  for (int n = 1; dsr_asserted(); ++n) {
    if (n == HANDSHAKE_POLLS) return -1;
    line_delay();
  }
  break_on();
  // Phase 2: the unit is ready.
  for (int n = 1; !dsr_asserted(); ++n) {
    if (n == HANDSHAKE_POLLS) return -2;
    line_delay();
  }
  for (int i = 15; i >= 0; --i) {
    set_data((word >> i) & 1);
    clock_low();
    clock_high();
  }
  // Phase 3: the word was taken.
  for (int n = 1; !dsr_asserted(); ++n) {
    if (n == HANDSHAKE_POLLS) return -3;
    line_delay();
  }
  break_off();
  // Phase 4: the unit lets go.
  for (int n = 1; dsr_asserted(); ++n) {
    if (n == HANDSHAKE_POLLS) return -4;
    line_delay();
  }
  set_data(1);
  return 0;
}

int modify_sp(WordOp op, std::uint16_t bits, std::uint16_t arg) {
  std::uint16_t w = st().control_word;
  switch (op) {
    case WordOp::None:
      return 0;
    case WordOp::Set:
      return write_sp(static_cast<std::uint16_t>(w | bits));
    case WordOp::Clear:
      return write_sp(static_cast<std::uint16_t>(w & ~bits));
    case WordOp::Replace:
      return write_sp(static_cast<std::uint16_t>((w & ~arg) | bits));
    case WordOp::SetOrClear:
      if (arg == 0) return modify_sp(WordOp::Clear, bits, 0);
      if (arg == 1) return modify_sp(WordOp::Set, bits, 0);
      ZEL_ASSERT(0, "LLI_III");
      return 0;
    default:
      ZEL_ASSERT(0, "LLI_III");
      return 0;
  }
}

std::uint16_t read_sp(int mode) {
  if (mode != 1) ZEL_ASSERT(0 && "read_sp: bad argument", "LLI_III");
  return st().control_word;
}

void hold_control(HoldOp op) {
  LineState& s = st();
  const int bsp_hold = s.bsp_hold ? 1 : 0;
  switch (op) {
    case HoldOp::Begin:
      ZEL_ASSERT(bsp_hold != 1, "LLI_III");
      s.bsp_hold = true;
      s.held_writes = 0;
      break;
    case HoldOp::Release:
      ZEL_ASSERT(bsp_hold != 0, "LLI_III");
      s.bsp_hold = false;
      if (s.held_writes > 0) write_sp(s.control_word);
      break;
    case HoldOp::Count:
      ++s.held_writes;
      break;
    case HoldOp::Reset:
      s.bsp_hold = false;
      s.held_writes = 0;
      break;
    default:
      ZEL_ASSERT(0, "LLI_III");
      break;
  }
}

}  // namespace zel
