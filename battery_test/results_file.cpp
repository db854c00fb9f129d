#include "battery_test/results_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <locale>
#include <unistd.h>

#include "platform/files.h"

namespace zel {

// Collects a line and writes it with one write() when its end comes.
class ResultsFile::LineBuffer : public std::streambuf {
 public:
  ~LineBuffer() override { close_fd(); }

  void attach(int fd, bool null_sink) {
    close_fd();
    fd_ = fd;
    null_ = null_sink;
    pending_.clear();
    failed_ = false;
  }
  bool open() const { return fd_ >= 0 || null_; }
  bool null_sink() const { return null_; }
  bool failed() const { return failed_; }

  void commit() {
    if (fd_ >= 0) ::fsync(fd_);
  }

  bool close_fd() {
    bool was_open = open();
    if (fd_ >= 0) {
      ::fsync(fd_);
      ::close(fd_);
    }
    fd_ = -1;
    null_ = false;
    pending_.clear();
    return was_open;
  }

 protected:
  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    pending_.push_back(traits_type::to_char_type(ch));
    if (ch == '\n') write_line();
    return ch;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    for (std::streamsize i = 0; i < n; ++i) overflow(traits_type::to_int_type(s[i]));
    return n;
  }

 private:
  void write_line() {
    std::string line;
    line.swap(pending_);
    if (null_ || fd_ < 0) return;
    const off_t start = ::lseek(fd_, 0, SEEK_END);
    std::size_t done = 0;
    while (done < line.size()) {
      ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // Drop the line whole: what got out of it is taken back.
        if (start >= 0) [[maybe_unused]] int r = ::ftruncate(fd_, start);
        failed_ = true;
        return;
      }
      done += static_cast<std::size_t>(n);
    }
    failed_ = false;
    if (line[0] == '*') ::fsync(fd_);
  }

  int fd_ = -1;
  bool null_ = false;
  bool failed_ = false;
  std::string pending_;
};

ResultsFile::ResultsFile()
    : buffer_(std::make_unique<LineBuffer>()), stream_(std::make_unique<std::ostream>(buffer_.get())) {
  stream_->imbue(std::locale::classic());
  stream_->setf(std::ios::fixed, std::ios::floatfield);
}

ResultsFile::~ResultsFile() { buffer_->close_fd(); }

ResultsFile::OpenResult ResultsFile::open_new(const std::string& path) {
  buffer_->close_fd();
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno == EEXIST ? OpenResult::Exists : OpenResult::Failed;
  buffer_->attach(fd, false);
  path_ = path;
  replacement_.clear();
  created_ = true;
  return OpenResult::Opened;
}

bool ResultsFile::open_replacing(const std::string& path) {
  buffer_->close_fd();
  PathParts parts = split_path(path);
  std::string name = parts.dir + "." + parts.base + parts.ext + ".new-XXXXXX";
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return false;
  ::fchmod(fd, 0644);
  buffer_->attach(fd, false);
  path_ = path;
  replacement_ = name;
  created_ = true;
  return true;
}

void ResultsFile::open_null() {
  buffer_->close_fd();
  buffer_->attach(-1, true);
  path_.clear();
  replacement_.clear();
  created_ = false;
}

bool ResultsFile::is_open() const { return buffer_->open(); }
bool ResultsFile::is_null() const { return buffer_->null_sink(); }

bool ResultsFile::start() {
  if (replacement_.empty()) return true;
  buffer_->commit();
  if (std::rename(replacement_.c_str(), path_.c_str()) != 0) return false;
  replacement_.clear();
  return true;
}

void ResultsFile::abandon() {
  bool had_file = buffer_->close_fd() && !path_.empty();
  if (had_file && created_) ::unlink(replacement_.empty() ? path_.c_str() : replacement_.c_str());
  path_.clear();
  replacement_.clear();
  created_ = false;
}

bool ResultsFile::close() {
  stream_->flush();
  bool was_open = buffer_->close_fd();
  created_ = false;
  return was_open;
}

std::ostream& ResultsFile::out() { return *stream_; }

void ResultsFile::commit() { buffer_->commit(); }

bool ResultsFile::failed() const { return buffer_->failed(); }

}  // namespace zel
