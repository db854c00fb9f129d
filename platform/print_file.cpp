// The print file and the PCX picture: written beside the named file and
// given its name only when complete, so a failed job leaves the old file as
// it was. A name that is not a normal file (a device such as /dev/full, a
// pipe, a link), or one in a folder where no other file can be made, is
// written in place, but only when it opens as a file, a character device
// or a pipe: never onto a disk.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/files.h"
#include "platform/output_node.h"
#include "platform/print_job.h"

namespace zel {

namespace {

class FileDestination final : public PrintDestination {
 public:
  FileDestination(const PrintTarget& t, const DeliveryOptions& o) : PrintDestination(t, o) {
    const std::string& path = target().path;
    if (path.empty()) {
      fail(PrinterStatus::FileOpenError);
      return;
    }
    struct stat st {};
    const bool exists = lstat(path.c_str(), &st) == 0;
    if (!exists || S_ISREG(st.st_mode)) {
      std::string tmpl = split_path(path).dir + ".zel-XXXXXX";
      std::vector<char> name(tmpl.begin(), tmpl.end());
      name.push_back('\0');
      fd_ = mkostemp(name.data(), O_CLOEXEC);
      if (fd_ >= 0) {
        temporary_ = name.data();
        // The permissions of the file it replaces, else the usual ones.
        mode_t mode;
        if (exists) {
          mode = st.st_mode & 07777;
        } else {
          const mode_t mask = umask(0);
          umask(mask);
          mode = 0666 & ~mask;
        }
        fchmod(fd_, mode);
      }
    }
    // A folder that takes no new file may still let the file be rewritten.
    if (fd_ < 0) fd_ = open_output_node(path, O_CREAT | O_TRUNC).release();
    if (fd_ < 0) {
      fail(PrinterStatus::FileOpenError);
      return;
    }
    guard_exit();
  }
  ~FileDestination() override { drop(); }

 protected:
  bool deliver(const std::uint8_t* bytes, std::size_t n) override {
    while (n > 0) {
      const ssize_t k = ::write(fd_, bytes, n);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) {
        fail(PrinterStatus::FileWriteError);
        return false;
      }
      bytes += k;
      n -= static_cast<std::size_t>(k);
    }
    return true;
  }

  PrinterStatus complete() override {
    if (fd_ < 0) return PrinterStatus::FileOpenError;
    bool ok = temporary_.empty() || fsync(fd_) == 0;
    if (::close(fd_) != 0) ok = false;
    fd_ = -1;
    if (ok && !temporary_.empty() && std::rename(temporary_.c_str(), target().path.c_str()) != 0)
      ok = false;
    if (!ok && !temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    return ok ? PrinterStatus::Normal : PrinterStatus::FileWriteError;
  }

  void abandon() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
  }

 private:
  int fd_ = -1;
  std::string temporary_;  // empty when the file is written in place
};

}  // namespace

std::unique_ptr<PrintDestination> open_print_file(const PrintTarget& target,
                                                  const DeliveryOptions& options) {
  return std::make_unique<FileDestination>(target, options);
}

}  // namespace zel
