#include "platform/device_writer.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "platform/exit.h"

namespace zel {

namespace {

constexpr int SLICE_MS = 100;

PrinterStatus meaning_of(int error, WriteErrorMeaning meaning) {
  if (meaning == WriteErrorMeaning::Spooler) return PrinterStatus::PrinterIoError;
  switch (error) {
    case ENOSPC: return PrinterStatus::NoPaper;  // what the lp driver says for paper out
    default: return PrinterStatus::PrinterIoError;
  }
}

bool given_up(const DeliveryOptions& options) {
  return pending_signal() != 0 || (options.abort_requested && options.abort_requested());
}

}  // namespace

bool write_to_device(int fd, const std::uint8_t* bytes, std::size_t n,
                     const DeliveryOptions& options, WriteErrorMeaning meaning,
                     PrinterStatus& failure) {
  int waited_ms = 0;
  while (n > 0) {
    const ssize_t k = ::write(fd, bytes, n);
    const int err = k < 0 ? errno : 0;
    if (k > 0) {
      bytes += k;
      n -= static_cast<std::size_t>(k);
      waited_ms = 0;
      continue;
    }
    if (k < 0 && err != EAGAIN && err != EWOULDBLOCK && err != EINTR) {
      failure = meaning_of(err, meaning);
      return false;
    }
    if (given_up(options)) {
      failure = PrinterStatus::UserAborted;
      return false;
    }
    if (err == EINTR) continue;
    if (waited_ms >= options.stall_timeout_ms) {
      failure = meaning == WriteErrorMeaning::Spooler ? PrinterStatus::PrinterIoError
                                                      : PrinterStatus::PrinterOffline;
      return false;
    }
    pollfd p{fd, POLLOUT, 0};
    const int r = ::poll(&p, 1, SLICE_MS);
    // A device that hangs up without taking more counts as waiting too.
    if (r == 0 || (r > 0 && !(p.revents & POLLOUT))) waited_ms += SLICE_MS;
  }
  return true;
}

}  // namespace zel
