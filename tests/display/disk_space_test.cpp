#include "display/disk_space.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "platform/files.h"
#include "support/test_platform.h"

namespace zel::test {
namespace {

class DiskSpaceTest : public PlatformTest {};

dev_t device(const std::string& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_dev;
}

TEST_F(DiskSpaceTest, MountPointOfTheResultsFile) {
  const std::string dir = temp_dir();
  const std::string file = dir + "pack.ZEL";
  std::ofstream(file) << "x\n";
  std::string where = mount_point(file);
  ASSERT_FALSE(where.empty());
  const std::string canonical = std::filesystem::canonical(file).string();
  EXPECT_EQ(canonical.compare(0, where.size(), where), 0) << where;
  // The same file system, and the top of it.
  EXPECT_EQ(device(where), device(file));
  if (where != "/") {
    EXPECT_NE(device(std::filesystem::path(where).parent_path().string()), device(where));
  }
  // A relative name, and a file not yet written, are found the same way.
  EXPECT_EQ(mount_point("pack.ZEL"), where);
  EXPECT_EQ(mount_point(dir + "later.ZEL"), where);
  EXPECT_EQ(mount_point("/"), "/");
  if (std::filesystem::exists("/proc/self") && device("/proc") != device("/")) {
    EXPECT_EQ(mount_point("/proc/self/status"), "/proc");
  }
}

TEST_F(DiskSpaceTest, TheLineOfTheAdditionalInformation) {
  const std::string file = temp_dir() + "pack.ZEL";
  std::ofstream(file) << "x\n";
  const std::string line = disk_space_line(file);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(line, m, std::regex("Drive (.+): has ([0-9]+) bytes available\\.\n"))) << line;
  EXPECT_EQ(m[1].str(), mount_point(file));
  // Counted in 64 bits: no wrap at 4 GiB.
  EXPECT_GT(std::stoull(m[2].str()), 0u);
  EXPECT_EQ(disk_space_line("/no-such-folder-of-zel/deeper/pack.ZEL"), "Unknown disk space.\n");
}

}  // namespace
}  // namespace zel::test
