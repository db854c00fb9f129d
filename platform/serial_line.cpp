#include "platform/serial_line.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <libserialport.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace zel {

namespace {

class SerialLine final : public LinePort {
 public:
  SerialLine(sp_port* port, int fd) : port_(port), fd_(fd) {
    serial_icounter_struct ic {};
    has_icount_ = ioctl(fd_, TIOCGICOUNT, &ic) == 0;
    last_dsr_count_ = ic.dsr;
    int bits = 0;
    if (ioctl(fd_, TIOCMGET, &bits) == 0) last_dsr_ = bits & TIOCM_DSR;
  }
  ~SerialLine() override {
    // HUPCL is clear: closing leaves the lines where they are.
    sp_close(port_);
    sp_free_port(port_);
  }

  void set_dtr(bool asserted) override { modem_bit(TIOCM_DTR, asserted); }
  void set_rts(bool asserted) override { modem_bit(TIOCM_RTS, asserted); }
  void set_break(bool on) override { ioctl(fd_, on ? TIOCSBRK : TIOCCBRK, 0); }

  ModemStatus read_status() override {
    ModemStatus s;
    int bits = 0;
    if (ioctl(fd_, TIOCMGET, &bits) != 0) return s;
    s.cts = bits & TIOCM_CTS;
    s.dsr = bits & TIOCM_DSR;
    s.ri = bits & TIOCM_RNG;
    if (has_icount_) {
      // The driver counts every DSR edge, also those between two reads.
      serial_icounter_struct ic {};
      if (ioctl(fd_, TIOCGICOUNT, &ic) == 0) {
        s.dsr_changed = ic.dsr != last_dsr_count_;
        last_dsr_count_ = ic.dsr;
      }
    } else {
      s.dsr_changed = s.dsr != last_dsr_;
    }
    last_dsr_ = s.dsr;
    return s;
  }

  bool present() override {
    int bits = 0;
    return ioctl(fd_, TIOCMGET, &bits) == 0;
  }

 private:
  void modem_bit(int bit, bool on) { ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit); }

  sp_port* port_;
  int fd_;
  bool has_icount_ = false;
  int last_dsr_count_ = 0;
  bool last_dsr_ = false;
};

SerialOpenError error_from_errno(int e) {
  switch (e) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return SerialOpenError::NotFound;
    case EACCES:
    case EPERM:
      return SerialOpenError::Permission;
    case EBUSY:
      return SerialOpenError::Busy;
    case ENOTTY:
      return SerialOpenError::NotATty;
    default:
      return SerialOpenError::Other;
  }
}

}  // namespace

std::vector<SerialPortInfo> list_serial_ports() {
  std::vector<SerialPortInfo> out;
  sp_port** list = nullptr;
  if (sp_list_ports(&list) != SP_OK) return out;
  for (int i = 0; list[i]; ++i) {
    SerialPortInfo info;
    info.path = sp_get_port_name(list[i]);
    const char* d = sp_get_port_description(list[i]);
    info.description = d ? d : "";
    out.push_back(std::move(info));
  }
  sp_free_port_list(list);
  return out;
}

std::string serial_open_error_text(SerialOpenError e, const std::string& path) {
  switch (e) {
    case SerialOpenError::None:
      return {};
    case SerialOpenError::NotFound:
      return path + " does not exist.";
    case SerialOpenError::NotATty:
      return path + " is not a serial device.";
    case SerialOpenError::Busy:
      return path + " is in use by another program.";
    case SerialOpenError::Permission:
      return "No permission to open " + path + " (is the user in the dialout group?).";
    case SerialOpenError::NoModemStatus:
      return path + " has no modem-control lines that can be read.";
    case SerialOpenError::Other:
      break;
  }
  return path + " cannot be opened.";
}

std::unique_ptr<LinePort> open_serial_line(const std::string& path, SerialOpenError* error) {
  SerialOpenError dummy;
  SerialOpenError& err = error ? *error : dummy;
  err = SerialOpenError::None;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    err = error_from_errno(errno);
    return nullptr;
  }
  if (!S_ISCHR(st.st_mode)) {
    err = SerialOpenError::NotATty;
    return nullptr;
  }
  // Check it is a terminal before libserialport touches its settings.
  int probe = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (probe < 0) {
    err = error_from_errno(errno);
    return nullptr;
  }
  bool tty = isatty(probe);
  ::close(probe);
  if (!tty) {
    err = SerialOpenError::NotATty;
    return nullptr;
  }
  sp_port* port = nullptr;
  if (sp_get_port_by_name(path.c_str(), &port) != SP_OK) {
    // It exists and is a terminal, but no serial driver stands behind it.
    err = SerialOpenError::NotATty;
    return nullptr;
  }
  if (sp_open(port, SP_MODE_READ_WRITE) != SP_OK) {
    err = error_from_errno(sp_last_error_code());
    sp_free_port(port);
    return nullptr;
  }
  // The UART never carries data: any settings do, but no flow control may
  // drive RTS or DTR behind our back.
  sp_set_baudrate(port, 2400);
  sp_set_bits(port, 8);
  sp_set_parity(port, SP_PARITY_NONE);
  sp_set_stopbits(port, 1);
  sp_set_flowcontrol(port, SP_FLOWCONTROL_NONE);
  int fd = -1;
  sp_get_port_handle(port, &fd);
  termios t {};
  if (tcgetattr(fd, &t) == 0) {
    t.c_cflag &= ~HUPCL;
    t.c_cflag |= CLOCAL;
    tcsetattr(fd, TCSANOW, &t);
  }
  if (ioctl(fd, TIOCEXCL) != 0 && errno == EBUSY) {
    err = SerialOpenError::Busy;
    sp_close(port);
    sp_free_port(port);
    return nullptr;
  }
  auto line = std::make_unique<SerialLine>(port, fd);
  if (!line->present()) {
    err = SerialOpenError::NoModemStatus;
    return nullptr;
  }
  return line;
}

}  // namespace zel
