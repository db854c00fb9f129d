#include "platform/output_node.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zel {

OutputFd& OutputFd::operator=(OutputFd&& o) noexcept {
  if (this != &o) {
    close();
    fd_ = o.release();
    node = o.node;
    device = o.device;
    error = o.error;
  }
  return *this;
}

int OutputFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void OutputFd::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

OutputFd open_output_node(const std::string& path, int flags, mode_t mode) {
  OutputFd out;
  int fd = -1;
  const bool nonblocking = (flags & O_NONBLOCK) != 0;
  fd = ::open(path.c_str(), flags | O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, mode);
  if (fd < 0) {
    out.error = errno;
    return out;
  }
  out = OutputFd(fd);
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    out.error = errno;
    out.close();
    return out;
  }
  if (S_ISREG(st.st_mode)) {
    out.node = OutputNode::File;
  } else if (S_ISCHR(st.st_mode)) {
    out.node = OutputNode::CharDevice;
    out.device = st.st_rdev;
  } else if (S_ISFIFO(st.st_mode)) {
    out.node = OutputNode::Pipe;
  } else {
    // A disk (its partition table, a file system), or what is no output.
    out.error = NOT_AN_OUTPUT;
    out.close();
    return out;
  }
  if (!nonblocking) {
    const int fl = fcntl(fd, F_GETFL);
    if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  }
  return out;
}

std::string output_error_text(int error) {
  if (error == NOT_AN_OUTPUT) return "not a file, a character device or a pipe";
  return std::strerror(error);
}

class OutputStream::Buf : public std::streambuf {
 public:
  Buf(OutputFd fd, LineEnds ends) : fd_(std::move(fd)), crlf_(ends == LineEnds::CrLf) {
    setp(buf_, buf_ + sizeof buf_);
  }
  int error() const { return error_; }
  void write_back_early() { early_ = true; }
  bool close(bool sync) {
    const bool ok = flush_buffer() && error_ == 0;
    if (ok && sync && fd_ && fsync(fd_.get()) != 0) error_ = errno;
    if (fd_ && ::close(fd_.release()) != 0 && errno != EINTR && error_ == 0) error_ = errno;
    return ok && error_ == 0;
  }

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
  // A piece larger than the buffer goes out in one write, not in pieces of
  // the buffer's size.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (crlf_ || n < static_cast<std::streamsize>(sizeof buf_)) return std::streambuf::xsputn(s, n);
    if (!fd_ || !flush_buffer() || !send(s, static_cast<std::size_t>(n))) return 0;
    return n;
  }

 private:
  bool flush_buffer() {
    const char* from = pbase();
    const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
    setp(buf_, buf_ + sizeof buf_);
    if (error_ != 0 || !fd_) return n == 0 && error_ == 0;
    if (!crlf_) return send(from, n);
    std::string out;
    out.reserve(n + n / 8);
    for (std::size_t i = 0; i < n; ++i) {
      if (from[i] == '\n' && last_ != '\r') out += '\r';
      out += from[i];
      last_ = from[i];
    }
    return send(out.data(), out.size());
  }
  bool send(const char* s, std::size_t left) {
    while (left > 0) {
      const ssize_t k = ::write(fd_.get(), s, left);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) {
        error_ = k < 0 ? errno : EIO;
        return false;
      }
      s += k;
      left -= static_cast<std::size_t>(k);
      written_ += static_cast<std::uint64_t>(k);
    }
    if (early_ && written_ - started_ >= EARLY_BYTES) {
      // Whole pages only: one that is still being filled is not held up.
      // Only a hint: a failure shows at the commit.
      const std::uint64_t to = written_ & ~std::uint64_t{4095};
      ::sync_file_range(fd_.get(), static_cast<off_t>(started_), static_cast<off_t>(to - started_),
                        SYNC_FILE_RANGE_WRITE);
      started_ = to;
    }
    return true;
  }

  OutputFd fd_;
  bool crlf_;
  char last_ = '\0';  // the last character sent, across buffers
  int error_ = 0;
  static constexpr std::uint64_t EARLY_BYTES = 4 << 20;
  bool early_ = false;
  std::uint64_t written_ = 0;  // bytes written since the open
  std::uint64_t started_ = 0;  // on their way to the disk up to here
  char buf_[4096];
};

OutputStream::OutputStream(OutputFd fd, LineEnds ends)
    : std::ostream(nullptr), buf_(std::make_unique<Buf>(std::move(fd), ends)) {
  rdbuf(buf_.get());
}

OutputStream::~OutputStream() {
  flush();
  buf_->close(false);
}

int OutputStream::error() const { return buf_->error(); }

void OutputStream::write_back_early() { buf_->write_back_early(); }

bool OutputStream::close(bool sync) {
  flush();
  const bool ok = buf_->close(sync) && good();
  if (!ok) setstate(std::ios::badbit);
  return ok;
}

}  // namespace zel
