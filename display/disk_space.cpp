#include "display/disk_space.h"

#include "platform/files.h"

namespace zel {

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
