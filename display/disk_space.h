// Where the results go and how much room is left there: the mount point of
// the file system that holds a file, and its free bytes.
#pragma once

#include <string>

namespace zel {

// The mount point of the file system holding `path` (the file itself or,
// while it does not exist, its folder); empty when it cannot be found.
std::string mount_point(const std::string& path);

// "Drive /home: has 1234567890 bytes available.\n", or
// "Unknown disk space.\n" when the free space cannot be read.
std::string disk_space_line(const std::string& path);

}  // namespace zel
