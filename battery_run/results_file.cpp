#include "battery_run/results_file.h"

#include <cerrno>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <iostream>
#include <locale>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/exit.h"
#include "platform/files.h"

namespace zel {

namespace {

enum class Lock { Taken, Busy, Unsupported };

// An advisory lock of the whole file, held as long as this descriptor is
// open; other programs on this machine (and over NFS) see it.
Lock lock_file(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Lock::Taken;
  return errno == EWOULDBLOCK ? Lock::Busy : Lock::Unsupported;
}

bool regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// Collects a line and writes it with one write() when its end comes.
class ResultsFile::LineBuffer : public std::streambuf {
 public:
  ~LineBuffer() override { close_fd(); }

  void attach(int fd, bool null_sink) {
    close_fd();
    fd_ = fd;
    null_ = null_sink;
    pending_.clear();
    waiting_.clear();
    failed_ = false;
  }
  bool open() const { return fd_ >= 0 || null_; }
  bool null_sink() const { return null_; }
  bool failed() const { return failed_ || !waiting_.empty(); }
  std::size_t waiting() const { return waiting_.size(); }

  // The next line may be dropped when it cannot be written now.
  void next_line_droppable() { droppable_ = pending_.empty(); }

  void commit() {
    if (fd_ < 0) return;
    if (write_waiting()) failed_ = false;
    ::fsync(fd_);
  }

  // Closes the file; what still waits is lost, and counted in `lost`.
  bool close_fd(std::size_t* lost = nullptr) {
    bool was_open = open();
    if (fd_ >= 0) {
      write_waiting();
      if (lost) *lost = waiting_.size();
      ::fsync(fd_);
      ::close(fd_);
    }
    fd_ = -1;
    null_ = false;
    pending_.clear();
    waiting_.clear();
    return was_open;
  }

 protected:
  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    pending_.push_back(traits_type::to_char_type(ch));
    if (ch == '\n') end_line();
    return ch;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    for (std::streamsize i = 0; i < n; ++i) overflow(traits_type::to_int_type(s[i]));
    return n;
  }

 private:
  void end_line() {
    std::string line;
    line.swap(pending_);
    const bool droppable = droppable_;
    droppable_ = false;
    if (null_ || fd_ < 0) return;
    // What waits goes first: a reading line never overtakes a record.
    const bool room = write_waiting();
    if (droppable) {
      failed_ = !room || !put(line);
      return;
    }
    waiting_.push_back(std::move(line));
    failed_ = !write_waiting();
  }

  // Writes the waiting lines in order; true when none is left.
  bool write_waiting() {
    bool record = false;
    while (!waiting_.empty() && put(waiting_.front())) {
      record = record || waiting_.front()[0] == '*';
      waiting_.pop_front();
    }
    if (record) ::fsync(fd_);
    return waiting_.empty();
  }

  // One line, whole or not at all.
  bool put(const std::string& line) {
    const off_t start = ::lseek(fd_, 0, SEEK_END);
    std::size_t done = 0;
    while (done < line.size()) {
      ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // What got out of it is taken back.
        if (start >= 0 && done > 0) [[maybe_unused]] int r = ::ftruncate(fd_, start);
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  int fd_ = -1;
  bool null_ = false;
  bool failed_ = false;
  bool droppable_ = false;
  std::string pending_;
  std::deque<std::string> waiting_;
};

ResultsFile::ResultsFile()
    : buffer_(std::make_unique<LineBuffer>()), stream_(std::make_unique<std::ostream>(buffer_.get())) {
  stream_->imbue(std::locale::classic());
  stream_->setf(std::ios::fixed, std::ios::floatfield);
}

ResultsFile::~ResultsFile() {
  buffer_->close_fd();
  release_held();
}

void ResultsFile::release_held() {
  if (held_ >= 0) ::close(held_);
  held_ = -1;
}

ResultsFile::OpenResult ResultsFile::open_new(const std::string& path) {
  buffer_->close_fd();
  release_held();
  path_.clear();
  replacement_.clear();
  created_ = false;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd >= 0) {
    if (lock_file(fd) == Lock::Busy) {
      // Another program took it the moment it was made, to replace it.
      ::close(fd);
      ::unlink(path.c_str());
      return OpenResult::InUse;
    }
    buffer_->attach(fd, false);
    path_ = path;
    created_ = true;
    return OpenResult::Opened;
  }
  if (errno != EEXIST) return OpenResult::Failed;
  // Only a regular file is opened to look at its lock: opening a device
  // can do things of its own.
  if (!regular_file(path)) return OpenResult::Exists;
  int held = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (held < 0) held = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (held < 0) return OpenResult::Exists;
  switch (lock_file(held)) {
    case Lock::Busy:
      ::close(held);
      return OpenResult::InUse;
    case Lock::Taken:
      held_ = held;  // nobody starts a test on it while the user decides
      break;
    case Lock::Unsupported:
      ::close(held);
      break;
  }
  return OpenResult::Exists;
}

bool ResultsFile::open_replacing(const std::string& path) {
  buffer_->close_fd();
  // Replaced only where the user could have written it in its place.
  if (!regular_file(path) || ::access(path.c_str(), W_OK) != 0) return false;
  PathParts parts = split_path(path);
  std::string name = parts.dir + "." + parts.base + parts.ext + ".new-XXXXXX";
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return false;
  ::fchmod(fd, 0644);
  lock_file(fd);
  buffer_->attach(fd, false);
  path_ = path;
  replacement_ = name;
  created_ = true;
  return true;
}

void ResultsFile::open_null() {
  buffer_->close_fd();
  release_held();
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
  release_held();
  return true;
}

void ResultsFile::abandon() {
  bool had_file = buffer_->close_fd() && !path_.empty();
  if (had_file && created_) ::unlink(replacement_.empty() ? path_.c_str() : replacement_.c_str());
  release_held();
  path_.clear();
  replacement_.clear();
  created_ = false;
}

bool ResultsFile::close() {
  stream_->flush();
  std::size_t lost = 0;
  bool was_open = buffer_->close_fd(&lost);
  release_held();
  created_ = false;
  if (lost > 0) {
    const std::string text = "Disk Full.  " + std::to_string(lost) + " lines could not be written to \"" +
                             path_ + "\".\n";
    std::cerr << text << std::flush;
    keep_for_terminal(text);
  }
  return was_open;
}

std::ostream& ResultsFile::out() { return *stream_; }

void ResultsFile::write_reading(const std::string& line) {
  buffer_->next_line_droppable();
  *stream_ << line << std::flush;
}

void ResultsFile::commit() { buffer_->commit(); }

bool ResultsFile::failed() const { return buffer_->failed(); }
std::size_t ResultsFile::lines_waiting() const { return buffer_->waiting(); }

}  // namespace zel
