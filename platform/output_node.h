// Opening a named output (a print file, a report's device, an export) so
// that bytes go only where output belongs: the name must turn out to be a
// regular file, a character device (a printer or serial port, /dev/null)
// or a pipe. A block device, a folder or a socket is refused before a byte
// is written. The check is made on the opened descriptor, so a name that
// changes meanwhile cannot lead the bytes elsewhere; links are followed to
// what they name and judged by that.
#pragma once

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <sys/types.h>

namespace zel {

enum class OutputNode { File, CharDevice, Pipe };

// An open output's descriptor, closed with it.
class OutputFd {
 public:
  OutputFd() = default;
  ~OutputFd() { close(); }
  OutputFd(OutputFd&& o) noexcept { *this = std::move(o); }
  OutputFd& operator=(OutputFd&& o) noexcept;
  OutputFd(const OutputFd&) = delete;
  OutputFd& operator=(const OutputFd&) = delete;

  explicit OutputFd(int fd) : fd_(fd) {}
  explicit operator bool() const { return fd_ >= 0; }
  int get() const { return fd_; }
  // The descriptor is the caller's from now on.
  int release();
  void close();

  OutputNode node = OutputNode::File;
  dev_t device = 0;  // a character device's number
  int error = 0;     // why it is not open: errno, or NOT_AN_OUTPUT

 private:
  int fd_ = -1;
};

// The error of a name that opened as something no output may go to.
constexpr int NOT_AN_OUTPUT = -1;

// open(2) for writing with `flags` (O_CREAT, O_TRUNC, O_APPEND, O_NOFOLLOW,
// ...; O_WRONLY, O_NOCTTY and O_CLOEXEC are added). The open itself never
// waits (a serial port's carrier, a pipe without a reader: that fails with
// ENXIO); the descriptor is blocking afterwards unless `flags` holds
// O_NONBLOCK.
OutputFd open_output_node(const std::string& path, int flags, mode_t mode = 0666);

// The reason, for a message: the system's text, or what NOT_AN_OUTPUT means.
std::string output_error_text(int error);

// Text to an open output. With CR LF line ends (printers, serial devices)
// a '\n' goes out as CR LF, and a CR the text already has before it is
// not doubled. The stream goes bad at the first write that fails, and
// error() keeps the reason (ENOSPC, EFBIG, EPIPE, ...).
enum class LineEnds { AsWritten, CrLf };

class OutputStream : public std::ostream {
 public:
  OutputStream(OutputFd fd, LineEnds ends);
  ~OutputStream() override;
  int error() const;
  // For a file that is to be committed at its close: what is written goes
  // on to the disk as it comes, so the close has less to wait for.
  void write_back_early();
  // Flushes and closes, committed to disk first when `sync`; false when
  // anything was not written.
  bool close(bool sync = false);

 private:
  class Buf;
  std::unique_ptr<Buf> buf_;
};

}  // namespace zel
