// Writing a job to a printer's device or the spooler's pipe without hanging
// on a printer that takes nothing: non-blocking writes, waits in short
// slices that ask whether the user has given up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/print_job.h"

namespace zel {

// What a write error means on this kind of destination.
enum class WriteErrorMeaning { Printer, Spooler };

// All n bytes to fd (opened O_NONBLOCK); false with `failure` set when they
// could not all go.
bool write_to_device(int fd, const std::uint8_t* bytes, std::size_t n,
                     const DeliveryOptions& options, WriteErrorMeaning meaning,
                     PrinterStatus& failure);

}  // namespace zel
