#include "platform/serial_text_output.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/output_node.h"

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

}  // namespace

std::unique_ptr<std::ostream> serial_text_output(OutputFd fd) {
  if (!fd) return nullptr;
  if (isatty(fd.get())) set_up_port(fd.get());
  return std::make_unique<OutputStream>(std::move(fd), LineEnds::CrLf);
}

std::unique_ptr<std::ostream> open_serial_text_output(const std::string& path) {
  // A device, never a file made for the purpose: no O_CREAT. The open does
  // not wait for a carrier that a printer never raises, and the port does
  // not become our terminal.
  OutputFd fd = open_output_node(path, 0);
  if (!fd || fd.node != OutputNode::CharDevice) return nullptr;
  return serial_text_output(std::move(fd));
}

}  // namespace zel
