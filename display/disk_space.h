// Where the results go and how much room is left there: the mount point of
// the file system that holds a file, and its free bytes.
#pragma once

#include <string>

#include "platform/files.h"  // mount_point

namespace zel {

// "Drive /home: has 1234567890 bytes available.\n", or
// "Unknown disk space.\n" when the free space cannot be read.
std::string disk_space_line(const std::string& path);

}  // namespace zel
