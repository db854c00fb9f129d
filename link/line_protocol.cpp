#include "link/line_protocol.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/exit.h"
#include "platform/platform.h"

namespace zel {

namespace {

constexpr std::uint16_t COM_TABLE[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr int HANDSHAKE_POLLS = 10002;
// A port that reports the unit's answer within this is on time: nothing is
// added to the line delay.
constexpr long ON_TIME_US = 100;
// Answers timed before the delay is chosen: two per word write.
constexpr int MEASURED_ANSWERS = 8;
// A port slower than this is worth telling how to make faster.
constexpr unsigned SLOW_PORT_US = 2000;
// Waits this long or longer sleep instead of spinning.
constexpr std::chrono::nanoseconds SLEEP_FROM = std::chrono::milliseconds(1);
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
  // A port that reports late: a read of the unit's lines waits until
  // extra_delay_us after the last line change.
  Micros answer_due_us = 0;
  // line_delay=auto: the answers of the word writes are timed until the
  // delay is chosen, again whenever the port was opened anew.
  bool auto_delay = false;
  bool measuring = false;
  unsigned measured_connection = 0;
  int answers = 0;
  long latest_answer_us = 0;
  long measured_us = -1;
  std::string report;          // what the last measurement found, untold
  bool told_unmeasured = false;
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

void start_measuring() {
  LineState& s = st();
  s.measuring = true;
  s.answers = 0;
  s.latest_answer_us = 0;
  s.report.clear();
  s.told_unmeasured = false;
  if (s.line) s.measured_connection = s.line->connection();
}

// The added delay for a port whose answers came `latency_us` late: that and
// a quarter more for its jitter, and time for a conversion to end; in whole
// milliseconds from one millisecond on, as such waits sleep.
unsigned chosen_extra_us(long latency_us) {
  if (latency_us <= ON_TIME_US) return 0;
  const long us = latency_us + latency_us / 4 + 200;
  const long step = us < 1000 ? 100 : 1000;
  return static_cast<unsigned>((us + step - 1) / step * step);
}

void take_answers(long phase2_us, long phase4_us) {
  LineState& s = st();
  s.latest_answer_us = std::max({s.latest_answer_us, phase2_us, phase4_us});
  s.answers += 2;
  if (s.answers < MEASURED_ANSWERS) return;
  s.measuring = false;
  s.measured_us = s.latest_answer_us;
  s.extra_delay_us = chosen_extra_us(s.measured_us);
  char text[240];
  if (s.extra_delay_us == 0) {
    std::snprintf(text, sizeof text, "The port reports the unit's lines at once: no line delay added.\n");
  } else {
    std::snprintf(text, sizeof text, "The port reports the unit's lines %.1f ms late: line delay %u microseconds.\n",
                  static_cast<double>(s.measured_us) / 1000.0, s.extra_delay_us);
    // Every reading then keeps the chargers off longer (ShutChargerOffDuringAD).
    if (s.extra_delay_us > SLOW_PORT_US)
      std::strncat(text, "Every reading is that much slower: a USB adapter's latency of 1 ms is best.\n",
                   sizeof text - std::strlen(text) - 1);
  }
  s.report = text;
}

// A wait of the link. Long ones (a port that reports late) sleep.
void pause_for(std::chrono::nanoseconds length) {
  LineState& s = st();
  if (length.count() <= 0) return;
  // Only a real line needs the wait.
  if (s.line && s.line->take_line_delay(length)) return;
  if (length < SLEEP_FROM) {
    sys_clock().spin(length);
    return;
  }
  // What was written meanwhile (the line delay chosen) is seen.
  present_screen();
  const Micros until = sys_clock().now() + length.count() / 1000;
  while (sys_clock().now() < until) sys_clock().wait_until(until, -1);
}

// The calibrated delay alone: between the polls of a handshake and after a
// line change, where no answer is read.
void short_delay() { pause_for(std::chrono::nanoseconds(st().delay_ns)); }

// After a change of the lines the unit answers; a port that reports late
// shows the answer only so long after.
void output_changed() {
  LineState& s = st();
  if (s.extra_delay_us > 0) s.answer_due_us = sys_clock().now() + s.extra_delay_us;
}

void await_answer() {
  LineState& s = st();
  if (s.extra_delay_us == 0) return;
  const Micros left = s.answer_due_us - sys_clock().now();
  if (left > 0) pause_for(std::chrono::microseconds(left));
}

void set_dtr_line(bool asserted) {
  st().dtr = asserted;
  if (st().line) st().line->set_dtr(asserted);
  output_changed();
}

// The data line is only latched on the clock: the unit does not answer it.
void set_rts_line(bool asserted) {
  if (st().line) st().line->set_rts(asserted);
}

void set_break_line(bool on) {
  if (st().line) st().line->set_break(on);
  output_changed();
}

// Polls DSR until it shows `asserted`, a short delay between polls; false
// after the bound. When measuring, *answer_us is how long the answer took
// since `since`, and the wait for a late port is left out of it.
bool wait_for_dsr(bool asserted, bool measuring, Micros since, long* answer_us) {
  if (!measuring) await_answer();
  for (int n = 1; read_status().dsr != asserted; ++n) {
    if (n == HANDSHAKE_POLLS) return false;
    short_delay();
  }
  if (measuring && answer_us) *answer_us = static_cast<long>(sys_clock().now() - since);
  return true;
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
  Target t = target_for(request);
  LinePort* p = port_for(t.device, messages);
  if (!p || !p->present()) {
    if (p && t.device != "sim") add_message(messages, '\n' + t.device + " does not answer (is it plugged in?).\n");
    return 0;
  }
  const bool was_auto = s.auto_delay;
  s.auto_delay = request.line_delay_auto && t.device != "sim";
  if (!s.auto_delay) {
    s.extra_delay_us = request.extra_delay_us;
    s.measuring = false;
  }
  // A new port or device: the line delay is calibrated again.
  const bool new_port = t.device != s.line_device || !s.delay_calibrated;
  if (new_port) {
    s.line = p;
    s.line_device = t.device;
    calibrate_delay(messages);
  }
  if (s.auto_delay && (new_port || !was_auto)) {
    if (new_port) s.extra_delay_us = request.extra_delay_us;
    s.line = p;
    start_measuring();
  }
  s.line = p;
  s.port_base = t.address;
  return reported(t.address);
}

// --- primitives ---------------------------------------------------------------

unsigned extra_line_delay_us() { return st().extra_delay_us; }
long measured_latency_us() { return st().measured_us; }

std::string line_delay_report() {
  LineState& s = st();
  if (!s.auto_delay) return {};
  if (s.measuring) {
    if (s.told_unmeasured) return {};
    s.told_unmeasured = true;
    return "The unit did not answer: the line delay is measured when it does.\n";
  }
  std::string r = std::move(s.report);
  s.report.clear();
  return r;
}

void line_delay() {
  LineState& s = st();
  pause_for(std::chrono::nanoseconds(s.delay_ns + static_cast<long>(s.extra_delay_us) * 1000));
}

void break_on() {
  set_break_line(true);
  short_delay();
}

void break_off() {
  set_break_line(false);
  short_delay();
}

void clock_low() {
  set_dtr_line(false);
  short_delay();
}

void clock_high() {
  set_dtr_line(true);
  short_delay();
}

void set_data(int bit) {
  LineState& s = st();
  if (bit != 0 && !s.data_is_one) {
    set_rts_line(false);
    s.data_is_one = true;
    short_delay();
  } else if (bit == 0 && s.data_is_one) {
    set_rts_line(true);
    s.data_is_one = false;
    short_delay();
  }
}

void force_data_one() {
  set_rts_line(false);
  st().data_is_one = true;
  short_delay();
}

void reset_lines() {
  break_off();
  force_data_one();
  clock_high();
}

// A read of a line that answers the program's last change waits for a port
// that reports late; a DSR change is counted by the driver whenever it
// comes, so its check does not wait.
int dsr_asserted() {
  await_answer();
  return read_status().dsr ? 1 : 0;
}
int ri_asserted() {
  await_answer();
  return read_status().ri ? 1 : 0;
}
int cts_asserted() {
  await_answer();
  return read_status().cts ? 1 : 0;
}
int dsr_changed() { return read_status().dsr_changed ? 1 : 0; }

// --- words ------------------------------------------------------------------

int write_sp(std::uint16_t word) {
  LineState& s = st();
  s.control_word = word;
  if (s.bsp_hold) {
    hold_control(HoldOp::Count);
    return 0;
  }
  // A port opened anew (an adapter plugged back in) may answer at another
  // pace.
  if (s.auto_delay && !s.measuring && s.line && s.line->connection() != s.measured_connection)
    start_measuring();
  const bool measuring = s.measuring;
  // Phase 1: the unit is idle.
  if (!wait_for_dsr(false, measuring, 0, nullptr)) return -1;
  Micros request = measuring ? sys_clock().now() : 0;
  break_on();
  // Phase 2: the unit is ready.
  long ready_us = 0;
  if (!wait_for_dsr(true, measuring, request, &ready_us)) return -2;
  for (int i = 15; i >= 0; --i) {
    set_data((word >> i) & 1);
    clock_low();
    clock_high();
  }
  // While the port's pace is still to be chosen, the unit's answer to the
  // word is given the time its answer to the request took.
  if (measuring) pause_for(std::chrono::microseconds(ready_us + ready_us / 4));
  // Phase 3: the word was taken.
  if (!wait_for_dsr(true, measuring, 0, nullptr)) return -3;
  Micros release = measuring ? sys_clock().now() : 0;
  break_off();
  // Phase 4: the unit lets go.
  long released_us = 0;
  if (!wait_for_dsr(false, measuring, release, &released_us)) return -4;
  set_data(1);
  if (measuring) take_answers(ready_us, released_us);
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
