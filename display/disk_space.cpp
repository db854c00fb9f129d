#include "display/disk_space.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "platform/files.h"

namespace zel {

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

std::string disk_space_line(const std::string& path) {
  std::string where = mount_point(path);
  auto bytes = free_disk_space(path);
  if (!bytes) {
    // A file not yet there: its folder's file system.
    std::string dir = split_path(path).dir;
    bytes = free_disk_space(dir.empty() ? "." : dir);
  }
  if (!bytes || where.empty()) return "Unknown disk space.\n";
  return "Drive " + where + ": has " + std::to_string(*bytes) + " bytes available.\n";
}

}  // namespace zel
