// A printer on a parallel or serial port. The job goes out as it is: a
// serial port's own settings (speed, parity, flow control, set with stty
// as they were with MODE) are kept, but nothing is added to the bytes.
#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/device_writer.h"
#include "platform/output_node.h"
#include "platform/print_job.h"

namespace zel {

namespace {

PrinterStatus open_error(int error) {
  switch (error) {
    case ENOSPC: return PrinterStatus::NoPaper;  // the lp driver's paper out
    case EIO:                                    // the lp driver's off line
    case EBUSY:
    case ENXIO:
    case EAGAIN: return PrinterStatus::PrinterOffline;
    default: return PrinterStatus::PrinterIoError;
  }
}

class PortDestination final : public PrintDestination {
 public:
  PortDestination(const PrintTarget& t, const DeliveryOptions& o) : PrintDestination(t, o) {
    // Without O_NONBLOCK a serial port could wait for its carrier here.
    // A port is a character device (or a file or pipe standing in for one);
    // a disk behind the name is refused before a byte is written.
    OutputFd port = open_output_node(target().path, O_NONBLOCK);
    if (!port) {
      fail(port.error == NOT_AN_OUTPUT ? PrinterStatus::FileOpenError : open_error(port.error));
      return;
    }
    fd_ = port.release();
    if (isatty(fd_) && tcgetattr(fd_, &saved_) == 0) {
      // A binary job must not have CR put before its LF bytes; the port's
      // own settings come back when the job is done.
      termios raw = saved_;
      raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      tcsetattr(fd_, TCSANOW, &raw);
      tty_ = true;
    }
  }
  ~PortDestination() override { drop(); }

 protected:
  bool deliver(const std::uint8_t* bytes, std::size_t n) override {
    PrinterStatus failure = PrinterStatus::Normal;
    if (fd_ >= 0 &&
        write_to_device(fd_, bytes, n, options(), WriteErrorMeaning::Printer, failure))
      return true;
    fail(fd_ < 0 ? PrinterStatus::PrinterIoError : failure);
    return false;
  }

  PrinterStatus complete() override {
    if (fd_ < 0) return PrinterStatus::PrinterIoError;
    // Output already written keeps the settings it was written with.
    if (tty_) tcsetattr(fd_, TCSANOW, &saved_);
    const int r = ::close(fd_);
    fd_ = -1;
    return r == 0 || errno == EINTR ? PrinterStatus::Normal : PrinterStatus::PrinterIoError;
  }

  void abandon() override {
    if (fd_ < 0) return;
    if (tty_) {
      tcflush(fd_, TCOFLUSH);
      tcsetattr(fd_, TCSANOW, &saved_);
    }
    ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  bool tty_ = false;
  termios saved_{};
};

}  // namespace

std::unique_ptr<PrintDestination> open_printer_port(const PrintTarget& target,
                                                    const DeliveryOptions& options) {
  return std::make_unique<PortDestination>(target, options);
}

}  // namespace zel
