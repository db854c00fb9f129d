#include "platform/serial_text_output.h"

#include <cerrno>
#include <fcntl.h>
#include <streambuf>
#include <termios.h>
#include <unistd.h>

namespace zel {

namespace {

// A port still in the kernel's cooked state (output post-processing on) has
// not been set up for a device: it gets 9600 8N1, no flow control, and raw
// output, so that our CR LF reaches the device as written (with ONLCR on,
// the kernel would make it CR CR LF). A port set up with `stty raw ...`
// keeps its speed and framing.
void set_up_port(int fd) {
  termios t {};
  if (tcgetattr(fd, &t) != 0 || !(t.c_oflag & OPOST)) return;
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  cfsetispeed(&t, B9600);
  cfsetospeed(&t, B9600);
  tcsetattr(fd, TCSANOW, &t);
}

class SerialTextBuf : public std::streambuf {
 public:
  explicit SerialTextBuf(int fd) : fd_(fd) { setp(buf_, buf_ + sizeof buf_ - 1); }
  ~SerialTextBuf() override {
    sync();
    ::close(fd_);
  }
  SerialTextBuf(const SerialTextBuf&) = delete;
  SerialTextBuf& operator=(const SerialTextBuf&) = delete;

 protected:
  int_type overflow(int_type c) override {
    if (!flush_buffer()) return traits_type::eof();
    if (c != traits_type::eof()) {
      *pptr() = static_cast<char>(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return flush_buffer() ? 0 : -1; }

 private:
  bool flush_buffer() {
    std::string out;
    for (char* p = pbase(); p < pptr(); ++p) {
      if (*p == '\n' && last_ != '\r') out += '\r';
      out += *p;
      last_ = *p;
    }
    setp(buf_, buf_ + sizeof buf_ - 1);
    const char* s = out.data();
    std::size_t left = out.size();
    while (left > 0) {
      ssize_t n = ::write(fd_, s, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      s += n;
      left -= static_cast<std::size_t>(n);
    }
    return true;
  }

  int fd_;
  char last_ = '\0';  // the last character sent, across buffers
  char buf_[512];
};

class SerialTextStream : public std::ostream {
 public:
  explicit SerialTextStream(int fd) : std::ostream(nullptr), buf_(fd) { rdbuf(&buf_); }
  ~SerialTextStream() override { flush(); }

 private:
  SerialTextBuf buf_;
};

}  // namespace

std::unique_ptr<std::ostream> open_serial_text_output(const std::string& path) {
  // Without O_NONBLOCK the open would wait for a carrier that a printer
  // never raises; without O_NOCTTY the port could become our terminal.
  int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (isatty(fd)) set_up_port(fd);
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return std::make_unique<SerialTextStream>(fd);
}

}  // namespace zel
