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

#include <optional>

#include "platform/platform.h"

namespace zel {

namespace {

SerialOpenError error_from_errno(int e);

// What a handle of a device that went away answers: a USB adapter pulled
// out (its tty hung up, or gone from the bus).
bool device_gone(int e) { return e == EIO || e == ENODEV || e == ENXIO; }

// An open device: the library's port and its file handle.
struct Handle {
  sp_port* port = nullptr;
  int fd = -1;
};

void close_handle(Handle& h) {
  // HUPCL is clear: closing leaves the lines where they are.
  if (h.port) {
    sp_close(h.port);
    sp_free_port(h.port);
  }
  h = Handle{};
}

// Opens and configures the device; the reason on failure.
std::optional<Handle> open_device(const std::string& path, SerialOpenError& err) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    err = error_from_errno(errno);
    return std::nullopt;
  }
  if (!S_ISCHR(st.st_mode)) {
    err = SerialOpenError::NotATty;
    return std::nullopt;
  }
  // Check it is a terminal before libserialport touches its settings.
  int probe = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (probe < 0) {
    err = error_from_errno(errno);
    return std::nullopt;
  }
  bool tty = isatty(probe);
  ::close(probe);
  if (!tty) {
    err = SerialOpenError::NotATty;
    return std::nullopt;
  }
  Handle h;
  if (sp_get_port_by_name(path.c_str(), &h.port) != SP_OK) {
    // It exists and is a terminal, but no serial driver stands behind it.
    err = SerialOpenError::NotATty;
    return std::nullopt;
  }
  if (sp_open(h.port, SP_MODE_READ_WRITE) != SP_OK) {
    err = error_from_errno(sp_last_error_code());
    sp_free_port(h.port);
    return std::nullopt;
  }
  // The UART never carries data: any settings do, but no flow control may
  // drive RTS or DTR behind our back.
  sp_set_baudrate(h.port, 2400);
  sp_set_bits(h.port, 8);
  sp_set_parity(h.port, SP_PARITY_NONE);
  sp_set_stopbits(h.port, 1);
  sp_set_flowcontrol(h.port, SP_FLOWCONTROL_NONE);
  sp_get_port_handle(h.port, &h.fd);
  termios t {};
  if (tcgetattr(h.fd, &t) == 0) {
    t.c_cflag &= ~HUPCL;
    t.c_cflag |= CLOCAL;
    tcsetattr(h.fd, TCSANOW, &t);
  }
  if (ioctl(h.fd, TIOCEXCL) != 0 && errno == EBUSY) {
    err = SerialOpenError::Busy;
    close_handle(h);
    return std::nullopt;
  }
  int bits = 0;
  if (ioctl(h.fd, TIOCMGET, &bits) != 0) {
    err = SerialOpenError::NoModemStatus;
    close_handle(h);
    return std::nullopt;
  }
  return h;
}

// While the device is gone it is looked for again this often.
constexpr Micros REOPEN_EVERY_US = 100'000;

class SerialLine final : public LinePort {
 public:
  SerialLine(std::string path, Handle h) : path_(std::move(path)), h_(h) { start_counting(); }
  ~SerialLine() override { close_handle(h_); }

  void set_dtr(bool asserted) override {
    dtr_ = asserted;
    modem_bit(TIOCM_DTR, asserted);
  }
  void set_rts(bool asserted) override {
    rts_ = asserted;
    modem_bit(TIOCM_RTS, asserted);
  }
  void set_break(bool on) override {
    break_ = on;
    if (h_.fd >= 0 && ioctl(h_.fd, on ? TIOCSBRK : TIOCCBRK, 0) != 0) check_gone();
  }

  ModemStatus read_status() override {
    ModemStatus s;
    // A device that is gone is the unit unplugged: nothing answers.
    if (h_.fd < 0 && !reopen()) return s;
    int bits = 0;
    if (ioctl(h_.fd, TIOCMGET, &bits) != 0) {
      check_gone();
      return s;
    }
    s.cts = bits & TIOCM_CTS;
    s.dsr = bits & TIOCM_DSR;
    s.ri = bits & TIOCM_RNG;
    if (has_icount_) {
      // The driver counts every DSR edge, also those between two reads.
      serial_icounter_struct ic {};
      if (ioctl(h_.fd, TIOCGICOUNT, &ic) == 0) {
        s.dsr_changed = ic.dsr != last_dsr_count_;
        last_dsr_count_ = ic.dsr;
      } else {
        check_gone();
      }
    } else {
      s.dsr_changed = s.dsr != last_dsr_;
    }
    last_dsr_ = s.dsr;
    return s;
  }

  bool present() override {
    if (h_.fd < 0) return reopen(true);
    int bits = 0;
    if (ioctl(h_.fd, TIOCMGET, &bits) == 0) return true;
    check_gone();
    return h_.fd >= 0 || reopen(true);
  }

  unsigned connection() const override { return opens_; }

 private:
  void start_counting() {
    serial_icounter_struct ic {};
    has_icount_ = ioctl(h_.fd, TIOCGICOUNT, &ic) == 0;
    last_dsr_count_ = ic.dsr;
    int bits = 0;
    last_dsr_ = ioctl(h_.fd, TIOCMGET, &bits) == 0 && (bits & TIOCM_DSR);
  }

  void modem_bit(int bit, bool on) {
    if (h_.fd >= 0 && ioctl(h_.fd, on ? TIOCMBIS : TIOCMBIC, &bit) != 0) check_gone();
  }

  // The handle of a device that went away is of no more use: it is closed,
  // and the device is looked for again.
  void check_gone() {
    if (!device_gone(errno)) return;
    close_handle(h_);
    next_try_us_ = now_us() + REOPEN_EVERY_US;
  }

  // Opens the device again once its node is back, with the lines as the
  // link left them (a fresh open raises DTR and RTS).
  bool reopen(bool now = false) {
    if (!now && now_us() < next_try_us_) return false;
    next_try_us_ = now_us() + REOPEN_EVERY_US;
    SerialOpenError err = SerialOpenError::None;
    auto h = open_device(path_, err);
    if (!h) return false;
    h_ = *h;
    ++opens_;
    int dtr = TIOCM_DTR, rts = TIOCM_RTS;
    ioctl(h_.fd, dtr_ ? TIOCMBIS : TIOCMBIC, &dtr);
    ioctl(h_.fd, rts_ ? TIOCMBIS : TIOCMBIC, &rts);
    ioctl(h_.fd, break_ ? TIOCSBRK : TIOCCBRK, 0);
    start_counting();
    return true;
  }

  std::string path_;
  Handle h_;
  unsigned opens_ = 0;
  Micros next_try_us_ = 0;
  bool dtr_ = true, rts_ = false, break_ = false;  // as the link set them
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
  auto h = open_device(path, err);
  if (!h) return nullptr;
  return std::make_unique<SerialLine>(path, *h);
}

}  // namespace zel
