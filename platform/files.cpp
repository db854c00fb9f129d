#include "platform/files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <filesystem>
#include <system_error>
#include <fcntl.h>
#include <ostream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/output_node.h"
#include "platform/serial_text_output.h"

namespace zel {

namespace {

struct ProgramDirectory {
  std::string dir;
  bool installed = false;
};

ProgramDirectory found_program_directory() {
  std::string exe = executable_directory();
  std::string data = installed_data_directory(exe);
  return data.empty() ? ProgramDirectory{exe, false} : ProgramDirectory{data, true};
}

ProgramDirectory& program_dir_storage() {
  static ProgramDirectory dir = found_program_directory();
  return dir;
}

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool iequal(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

bool match_from(const char* p, const char* n) {
  // Iterative '*' matching with one backtrack point.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*n) {
    if (*p == '?' || (*p != '*' && *p && lower(*p) == lower(*n))) {
      ++p;
      ++n;
    } else if (*p == '*') {
      star = p++;
      resume = n;
    } else if (star) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return *p == '\0';
}

std::vector<std::string> list_folder(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (file_exists((dir.empty() ? "" : dir) + name)) names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// Lines written to a printer or serial device end in CR LF.
// A character device that is not the program's own terminal (whose
// settings are the screen's).
bool is_other_device(const OutputFd& out) {
  if (out.node != OutputNode::CharDevice) return false;
  if (out.device == makedev(5, 0)) return false;  // /dev/tty
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    struct stat own {};
    if (fstat(fd, &own) == 0 && S_ISCHR(own.st_mode) && own.st_rdev == out.device) return false;
  }
  return true;
}

class NullBuf : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

// A stream that owns its buffer.
class OwningStream : public std::ostream {
 public:
  explicit OwningStream(std::unique_ptr<std::streambuf> buf)
      : std::ostream(buf.get()), buf_(std::move(buf)) {}
  ~OwningStream() override { flush(); }

 private:
  std::unique_ptr<std::streambuf> buf_;
};

// Writes into the console screen through the program's console stream.
class ConsoleForwardBuf : public std::streambuf {
 protected:
  int_type overflow(int_type c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    con().buf().put(static_cast<char>(c));
    return c;
  }
};

}  // namespace

const std::string& program_directory() { return program_dir_storage().dir; }

bool program_directory_installed() { return program_dir_storage().installed; }

void set_program_directory(const std::string& dir, bool installed) {
  std::string d = dir;
  if (!d.empty() && d.back() != '/') d += '/';
  program_dir_storage() = {d, installed};
}

void locate_program_directory() { program_dir_storage() = found_program_directory(); }

std::string installed_data_directory(const std::string& executable_dir) {
  // The layout the install gives: PREFIX/bin/zel and PREFIX/share/zel/. A
  // build tree's bin/ has no share/ beside it, and keeps its files in bin/.
  std::string d = executable_dir;
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  if (file_name_part(d) != "bin") return {};
  std::string data = split_path(d).dir + "share/zel/";
  struct stat st {};
  if (stat(data.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return data;
}

std::string executable_directory() {
  char buf[PATH_MAX + 1];
  ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
  if (n <= 0) return "./";
  std::string path(buf, static_cast<std::size_t>(n));
  return split_path(path).dir;
}

std::string current_directory() {
  char buf[PATH_MAX + 1];
  if (!getcwd(buf, sizeof buf)) return ".";
  return buf;
}

PathParts split_path(const std::string& path) {
  PathParts p;
  std::size_t slash = path.rfind('/');
  std::string name = path;
  if (slash != std::string::npos) {
    p.dir = path.substr(0, slash + 1);
    name = path.substr(slash + 1);
  }
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || name == "." || name == "..") {
    p.base = name;
  } else {
    p.base = name.substr(0, dot);
    p.ext = name.substr(dot);
  }
  return p;
}

std::string file_name_part(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool has_wildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

bool wildcard_match(const std::string& pattern, const std::string& name) {
  return match_from(pattern.c_str(), name.c_str());
}

std::vector<std::string> find_files(const std::string& pattern) {
  PathParts parts = split_path(pattern);
  std::string name_pattern = parts.base + parts.ext;
  std::vector<std::string> found;
  for (const auto& name : list_folder(parts.dir))
    if (wildcard_match(name_pattern, name)) found.push_back(name);
  return found;
}

bool file_exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string resolve_existing(const std::string& path) {
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) == 0) return path;
  PathParts parts = split_path(path);
  std::string want = parts.base + parts.ext;
  std::string match;
  for (const auto& name : list_folder(parts.dir)) {
    if (!iequal(name, want)) continue;
    if (!match.empty()) return path;  // not unique
    match = name;
  }
  return match.empty() ? path : parts.dir + match;
}

bool open_input(const std::string& path, std::ifstream& in) {
  std::string p = resolve_existing(path);
  struct stat st {};
  if (stat(p.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  in.open(p, std::ios::in | std::ios::binary);
  return in.is_open();
}

bool remove_file(const std::string& path) { return std::remove(path.c_str()) == 0; }

bool rename_file(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

std::optional<std::uint64_t> free_disk_space(const std::string& path) {
  struct statvfs st {};
  if (statvfs(path.empty() ? "." : path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

CreateStatus create_new_file(const std::string& path, std::ofstream& out) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0) return errno == EEXIST ? CreateStatus::Exists : CreateStatus::Failed;
  ::close(fd);
  out.open(path, std::ios::out | std::ios::binary | std::ios::trunc);
  return out.is_open() ? CreateStatus::Created : CreateStatus::Failed;
}

std::string backup_name(const std::string& path) {
  PathParts parts = split_path(path);
  std::string name = parts.base + parts.ext;
  std::size_t dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  return parts.dir + name + ".BAK";
}

bool rewrite_file(const std::string& path, const std::string& content, bool keep_backup,
                  RewriteFailure* failure) {
  auto failed = [failure](RewriteFailure::Step step, int error) {
    if (failure) *failure = RewriteFailure{step, error};
    return false;
  };
  std::string dir = split_path(path).dir;
  std::string tmpl = dir + ".zel-XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) return failed(RewriteFailure::Step::Open, errno);
  std::string tmp = name.data();
  const char* p = content.data();
  std::size_t left = content.size();
  int error = 0;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (error == 0 && fsync(fd) != 0) error = errno;
  // Keep the permissions of the file it replaces.
  struct stat st {};
  if (error == 0 && stat(path.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
  else if (error == 0) fchmod(fd, 0644);
  // A full disk can show itself only at the close.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(tmp.c_str());
    return failed(RewriteFailure::Step::Write, error);
  }
  std::string bak;
  if (keep_backup && file_exists(path)) {
    bak = backup_name(path);
    std::remove(bak.c_str());
    if (std::rename(path.c_str(), bak.c_str()) != 0) bak.clear();
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    error = errno;
    ::unlink(tmp.c_str());
    // The old file goes back to its name.
    if (!bak.empty()) std::rename(bak.c_str(), path.c_str());
    return failed(RewriteFailure::Step::Replace, error);
  }
  return true;
}

bool read_line(std::istream& in, std::string& line, std::size_t max_chars, bool* ended) {
  line.clear();
  bool got_end = false;
  bool any = false;
  while (line.size() < max_chars) {
    int c = in.get();
    if (c == EOF) break;
    any = true;
    if (c == '\n') {
      got_end = true;
      break;
    }
    line += static_cast<char>(c);
  }
  // A line of exactly max_chars still ends here, its line end with it.
  if (!got_end && any && line.size() == max_chars && in.peek() == '\n') {
    in.get();
    got_end = true;
  }
  if (ended) *ended = got_end;
  if (!any) return false;
  // The '\r' of a CR LF line end; one inside a longer line stays.
  if ((got_end || in.peek() == EOF) && !line.empty() && line.back() == '\r') line.pop_back();
  // A Ctrl-Z that ends the file is DOS's end-of-file mark, not text.
  if (!got_end && !line.empty() && line.back() == '\x1A' && in.peek() == EOF) {
    line.pop_back();
    if (line.empty()) return false;
  }
  return true;
}

// --- devices --------------------------------------------------------------

namespace {

// As on DOS, NUL is the null device whatever its extension or folder:
// "nul.ZEL", "NUL.txt", "tests/nul".
bool null_device_name(const std::string& name) {
  std::string base = file_name_part(name);
  if (!base.empty() && base.back() == ':') base.pop_back();
  return iequal(base.substr(0, base.find('.')), "nul");
}

}  // namespace

DeviceName classify_device(const std::string& name) {
  std::string n;
  for (char c : name) n += lower(c);
  if (!n.empty() && n.back() == ':') n.pop_back();
  if (null_device_name(name)) return {DeviceKind::Null, ""};
  if (n == "con") return {DeviceKind::Console, ""};
  if (n == "prn" || n == "lpt1") return {DeviceKind::Printer, "/dev/lp0"};
  if (n == "lpt2") return {DeviceKind::Printer, "/dev/lp1"};
  if (n == "aux" || n == "com1") return {DeviceKind::Serial, "/dev/ttyS0"};
  if (n == "com2") return {DeviceKind::Serial, "/dev/ttyS1"};
  if (n == "com3") return {DeviceKind::Serial, "/dev/ttyS2"};
  if (n == "com4") return {DeviceKind::Serial, "/dev/ttyS3"};
  return {DeviceKind::File, name};
}

std::unique_ptr<std::ostream> open_output(const std::string& name, bool append) {
  DeviceName d = classify_device(name);
  switch (d.kind) {
    case DeviceKind::Null:
      return std::make_unique<OwningStream>(std::make_unique<NullBuf>());
    case DeviceKind::Console:
      return std::make_unique<OwningStream>(std::make_unique<ConsoleForwardBuf>());
    case DeviceKind::Printer:
    case DeviceKind::Serial:
      return open_serial_text_output(d.path);
    case DeviceKind::File:
      break;
  }
  // Never onto a disk or into a folder; a device typed by its path
  // (/dev/ttyUSB0, /dev/usb/lp0) is a device too.
  OutputFd out = open_output_node(d.path, O_CREAT | (append ? O_APPEND : O_TRUNC));
  if (!out) return nullptr;
  if (is_other_device(out)) return serial_text_output(std::move(out));
  return std::make_unique<OutputStream>(std::move(out), LineEnds::AsWritten);
}

namespace {

namespace fs = std::filesystem;

bool device_of(const fs::path& p, dev_t& dev) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return false;
  dev = st.st_dev;
  return true;
}

}  // namespace

std::string mount_point(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(path.empty() ? "." : path, ec), ec);
  if (ec) return {};
  dev_t dev{};
  // The file may not be there yet: its nearest existing folder holds it.
  while (!device_of(p, dev)) {
    if (!p.has_relative_path()) return {};
    p = p.parent_path();
  }
  // Up the folders while they stay on the same file system.
  while (p.has_relative_path()) {
    fs::path parent = p.parent_path();
    dev_t up{};
    if (!device_of(parent, up) || up != dev) break;
    p = parent;
  }
  return p.string();
}

}  // namespace zel
