// A print job on its way out of the machine: to a file, a parallel or
// serial printer's device, or the system's print spooler. A destination
// takes the encoder's bytes and says at the end whether all of them got
// there. Which destination a printer choice means is the printer output's
// business (output/print_destination.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/byte_sink.h"
#include "platform/exit.h"

namespace zel {

enum class TargetKind { File, Null, ParallelPort, SerialPort, Spooler };

struct PrintTarget {
  TargetKind kind = TargetKind::File;
  std::string path;   // the file or the device
  std::string queue;  // the spooler's queue; empty for the system's default
};

// A parallel printer's device when the machine has it; else the spooler,
// with the queue the PRINTER variable names or the default one.
PrintTarget parallel_printer_target(const std::string& device);

// A queue name that can go to the spooler as it is: printable, no blanks,
// not taken for an option.
bool valid_queue_name(const std::string& queue);

struct DeliveryOptions {
  // Asked while a printer or the spooler keeps the job waiting; true ends
  // the job as "User aborted plot". A pending signal ends it too.
  std::function<bool()> abort_requested;
  // A printer that takes nothing for this long is offline.
  int stall_timeout_ms = 60000;
};

class PrintDestination : public ByteSink {
 public:
  ~PrintDestination() override = default;

  // Buffered; false once the job has failed.
  bool write(std::span<const std::uint8_t> bytes) override;
  using ByteSink::write;
  PrinterStatus status() const override { return status_; }

  // Delivers the rest and ends the job: Normal only when every byte got
  // there. A file takes its name only now; until then an existing file of
  // that name is left as it was.
  PrinterStatus finish();
  // Ends the job without printing: the file keeps what it held, the
  // spooler's job is withdrawn. Also what a destination dropped unfinished does.
  void cancel();

  const PrintTarget& target() const { return target_; }

 protected:
  PrintDestination(PrintTarget target, DeliveryOptions options)
      : target_(std::move(target)), options_(std::move(options)) {}
  // Sends the bytes; on failure calls fail() and returns false.
  virtual bool deliver(const std::uint8_t* bytes, std::size_t n) = 0;
  // After the last delivery: the job's own ending (close, rename, wait).
  virtual PrinterStatus complete() = 0;
  virtual void abandon() = 0;

  void fail(PrinterStatus s) {
    if (status_ == PrinterStatus::Normal) status_ = s;
  }
  // Every open destination undoes itself on the program's way out.
  void guard_exit();
  bool open() const { return !done_; }
  // For destructors: abandon a job that was neither finished nor cancelled.
  void drop() {
    if (!done_) cancel();
  }

  const DeliveryOptions& options() const { return options_; }

 private:
  bool flush();

  PrintTarget target_;
  DeliveryOptions options_;
  PrinterStatus status_ = PrinterStatus::Normal;
  std::vector<std::uint8_t> buffer_;
  bool done_ = false;
  CleanupHandle exit_guard_;
};

// Opens the job's destination. It always gives one: when it cannot be
// opened its status says why (and writing to it does nothing).
std::unique_ptr<PrintDestination> open_print_destination(const PrintTarget& target,
                                                         const DeliveryOptions& options = {});

// The kinds, for open_print_destination and the tests.
std::unique_ptr<PrintDestination> open_print_file(const PrintTarget& target,
                                                  const DeliveryOptions& options);
std::unique_ptr<PrintDestination> open_printer_port(const PrintTarget& target,
                                                    const DeliveryOptions& options);
std::unique_ptr<PrintDestination> open_print_spooler(const PrintTarget& target,
                                                     const DeliveryOptions& options);

}  // namespace zel
