// The lowest layer of the device link: the clocked, handshaken bit-serial
// link built from a serial port's modem-control lines. DTR is the bit clock
// (rests asserted), RTS the data (deasserted = 1), the break state the
// request line; DSR is the unit's handshake, RI its A/D data, CTS its power.
// One link per program, on one port: the state is the module's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/line_port.h"

namespace zel {

// --- which port -------------------------------------------------------------

// The COM port table: COM number -> I/O address.
std::uint16_t com_address(int com);  // 0 when not 1..4
// The Linux device of an I/O address (the four standard ones), or "".
std::string device_for_address(std::uint16_t address);

// Opens the port behind a device name ("sim" or a path); nullptr when it
// cannot be opened (the reason in *error). Installed by the program's entry.
using LinePortOpener =
    std::function<std::unique_ptr<LinePort>(const std::string& device, std::string* error)>;
void set_line_port_opener(LinePortOpener opener);

// The device of this run (--device: "sim" or a path), or "". It wins over
// the request's device, which wins over its port.
void set_device_override(const std::string& device);
const std::string& device_override();

// Which port to use, as the caller's settings name it.
struct PortRequest {
  // 0 keeps the current port, 1..4 are COM1..COM4, anything else an I/O
  // address.
  std::uint16_t port = 0;
  std::string device;             // "sim", a device path, or "" for the port
  // How long the port takes to report the unit's answer, microseconds: the
  // line delay of a serial device that reports its status lines late.
  unsigned extra_delay_us = 0;
  // Measured instead, from the handshakes of the first word writes on a
  // serial device (extra_delay_us then serves until it is).
  bool line_delay_auto = false;
};

// The port in use, or nullptr. Stays open for the whole run.
LinePort* current_line_port();
// Forgets the port and all link state (tests).
void reset_line_protocol();

// 0 when no port answers there; otherwise the COM number, or the address
// itself when it is not in the table. What the user should read (the line
// delay calibration, why a device cannot be used) is appended to *messages
// for the caller to show; without messages it is dropped.
std::uint16_t select_port(const PortRequest& request, std::string* messages = nullptr);
int port_present(const PortRequest& request);

// --- the port's pace (line_delay=auto) ----------------------------------------

// The added line delay in force, microseconds.
unsigned extra_line_delay_us();
// How late the port reported the unit's answers when last measured, in
// microseconds; -1 when not measured.
long measured_latency_us();
// What the measurement found, once, for the user: "" while it is still to
// come or when it was told already.
std::string line_delay_report();

// --- words ------------------------------------------------------------------

// 0 on success or when held back; -1 to -4 on a handshake time-out.
int write_sp(std::uint16_t word);
// What modify_sp does to the word in force.
enum class WordOp {
  None = 0,        // nothing
  Set = 1,         // word | bits
  Clear = 2,       // word & ~bits
  Replace = 3,     // (word & ~arg) | bits: the field arg becomes bits
  SetOrClear = 4,  // arg 1 sets bits, arg 0 clears them
};
int modify_sp(WordOp op, std::uint16_t bits, std::uint16_t arg);
std::uint16_t read_sp(int mode);

// Holding back control-word writes, so that several changes go out as one.
enum class HoldOp {
  Begin = 1,    // from now on writes are held
  Release = 2,  // stop holding; send the word if a write was held
  Count = 3,    // one more held write
  Reset = 4,    // stop holding and forget held writes
};
void hold_control(HoldOp op);

// --- line primitives ---------------------------------------------------------

// The line delay, with the added delay of a port that reports late.
void line_delay();
void reset_lines();
void break_on();
void break_off();
void clock_low();
void clock_high();
void set_data(int bit);
void force_data_one();  // RTS deasserted and a delay, even if it already was
int dsr_asserted();
int ri_asserted();
int cts_asserted();
int dsr_changed();

}  // namespace zel
