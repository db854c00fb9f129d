// zel_link_timing DEVICE [auto|MICROSECONDS] [COUNT]: the pace of the link
// on a serial device, through the program's own serial code and clock. Run
// under the emulated port, its times are those of the emulated adapter on
// the virtual time line:
//
//   ZEL_PORT_EMULATOR="device=/dev/pts/N latency=4ms"
//   LD_PRELOAD=.../zel_port_emulator.so zel_link_timing /dev/pts/N
//
// Prints the line delay chosen, the time the unit's opening took (with
// ZEL.CAL in the current folder: the Analyzer, else the command layer), and
// the mean time of a word write and of an A/D reading.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "link/high_level_interface.h"
#include "link/line_protocol.h"
#include "measure/analyzer.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/serial_line.h"

using namespace zel;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: zel_link_timing DEVICE [auto|MICROSECONDS] [COUNT]\n");
    return 2;
  }
  const std::string device = argv[1];
  const std::string delay = argc > 2 ? argv[2] : "auto";
  const int count = argc > 3 ? std::atoi(argv[3]) : 20;
  set_line_port_opener([](const std::string& d, std::string* error) -> std::unique_ptr<LinePort> {
    SerialOpenError why = SerialOpenError::None;
    auto line = open_serial_line(d, &why);
    if (!line && error) *error = serial_open_error_text(why, d);
    return line;
  });
  PortRequest request;
  request.device = device;
  request.line_delay_auto = delay == "auto";
  if (!request.line_delay_auto) request.extra_delay_us = static_cast<unsigned>(std::atoi(delay.c_str()));

  const Micros t0 = now_us();
  std::unique_ptr<HighLevelInterface> unit;
  const bool calibrated = file_exists("ZEL.CAL");
  if (calibrated) {
    auto a = std::make_unique<Analyzer>(request);
    if (a->open_status != 0) {
      std::fprintf(stderr, "%sopen status %d\n", a->port_messages.c_str(), a->open_status);
      return 1;
    }
    unit = std::move(a);
  } else {
    unit = std::make_unique<HighLevelInterface>(request);
    unit->num_ad_bits = 10;
  }
  const Micros opened = now_us() - t0;
  std::fputs(unit->port_messages.c_str(), stdout);
  if (unit->status != 0) return 1;

  int failed_writes = 0, failed_reads = 0;
  const Micros w0 = now_us();
  for (int i = 0; i < count; ++i) failed_writes += write_sp(read_sp(1)) != 0;
  const Micros writes = now_us() - w0;
  const Micros r0 = now_us();
  for (int i = 0; i < count; ++i) failed_reads += unit->read_ad(i % 2) < 0;
  const Micros reads = now_us() - r0;

  std::printf("latency measured: %ld us\n", measured_latency_us());
  std::printf("line delay added: %u us\n", extra_line_delay_us());
  std::printf("opening the unit (%s): %.1f ms\n", calibrated ? "Analyzer" : "command layer",
              static_cast<double>(opened) / 1000.0);
  std::printf("word write: %.2f ms (%d of %d failed)\n", static_cast<double>(writes) / count / 1000.0,
              failed_writes, count);
  std::printf("A/D reading: %.2f ms (%d of %d failed)\n", static_cast<double>(reads) / count / 1000.0,
              failed_reads, count);
  return failed_writes + failed_reads == 0 ? 0 : 1;
}
