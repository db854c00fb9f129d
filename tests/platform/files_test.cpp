#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "platform/files.h"
#include "support/file_size_limit.h"
#include "support/test_platform.h"

namespace zel {
namespace {

class FilesTest : public test::PlatformTest {
 protected:
  void write(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
  }
  std::string read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

TEST(WildcardTest, MatchesTheWholeNameWithoutCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*", "a.bap", true},     {"*.bap", "PACK.BAP", true}, {"*.bap", "pack.bapx", false},
      {"p?ck*", "pack.zel", true}, {"*a*", "bbb", false},     {"a*b*c", "aXbYc", true},
      {"*.*", "noext", false},  {"??", "abc", false},        {"t*.ZEL", "test1.zel", true},
  };
  for (const auto& c : cases) EXPECT_EQ(wildcard_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(PathTest, SplitsLikeFnsplit) {
  auto p = split_path("/a.b/c/TEST1.ZEL");
  EXPECT_EQ(p.dir, "/a.b/c/");
  EXPECT_EQ(p.base, "TEST1");
  EXPECT_EQ(p.ext, ".ZEL");
  p = split_path("pack");
  EXPECT_EQ(p.dir, "");
  EXPECT_EQ(p.base, "pack");
  EXPECT_EQ(p.ext, "");
  EXPECT_EQ(backup_name("./ZEL.INI"), "./ZEL.BAK");
  EXPECT_EQ(backup_name("/x.y/pack.old.bap"), "/x.y/pack.BAK");
  EXPECT_EQ(backup_name("noext"), "noext.BAK");
}

TEST_F(FilesTest, FindsFilesAndFallsBackToAUniqueCaseInsensitiveName) {
  std::string dir = temp_dir();
  write("ZEL.CAL", "x");
  write("b.bap", "");
  write("A.BAP", "");
  mkdir("sub.bap", 0755);
  EXPECT_EQ(find_files("*.bap"), (std::vector<std::string>{"A.BAP", "b.bap"}));
  EXPECT_EQ(find_files(dir + "*.CAL"), (std::vector<std::string>{"ZEL.CAL"}));
  EXPECT_EQ(resolve_existing("zel.cal"), "ZEL.CAL");
  EXPECT_EQ(resolve_existing(dir + "Zel.Cal"), dir + "ZEL.CAL");
  write("zel.cal", "y");  // two candidates: not unique
  EXPECT_EQ(resolve_existing("Zel.cal"), "Zel.cal");
  std::ifstream in;
  EXPECT_FALSE(open_input("missing", in));
}

// An installed program (PREFIX/bin/zel) keeps its files in PREFIX/share/zel/;
// a build tree's bin/ keeps them beside the program.
TEST_F(FilesTest, InstalledDataFolderBesideABinFolder) {
  const std::string top = temp_dir();
  for (const char* d : {"usr/bin", "usr/share/zel", "build/bin", "tool/bin", "tool/share",
                        "odd/exe", "odd/share/zel"})
    std::filesystem::create_directories(top + d);
  write(top + "tool/share/zel", "not a folder");
  struct Case {
    std::string exe_dir;
    std::string data;
  } cases[] = {
      {top + "usr/bin/", top + "usr/share/zel/"},
      {top + "usr/bin", top + "usr/share/zel/"},
      {top + "build/bin/", ""},  // no share/ beside it
      {top + "tool/bin/", ""},   // share/zel is a file
      {top + "odd/exe/", ""},    // not a bin/ folder
      {"./", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(installed_data_directory(c.exe_dir), c.data) << c.exe_dir;
}

TEST_F(FilesTest, ExclusiveCreateTellsExistsApart) {
  temp_dir();
  std::ofstream out;
  EXPECT_EQ(create_new_file("new.zel", out), CreateStatus::Created);
  std::ofstream again;
  EXPECT_EQ(create_new_file("new.zel", again), CreateStatus::Exists);
  std::ofstream nowhere;
  EXPECT_EQ(create_new_file("no/such/dir/x", nowhere), CreateStatus::Failed);
}

TEST_F(FilesTest, RewriteKeepsABackupAndAFailureKeepsTheOldFile) {
  temp_dir();
  write("ZEL.INI", "old");
  ASSERT_TRUE(rewrite_file("ZEL.INI", "new", true));
  EXPECT_EQ(read("ZEL.INI"), "new");
  EXPECT_EQ(read("ZEL.BAK"), "old");
  EXPECT_FALSE(rewrite_file("no/such/dir/ZEL.INI", "x", true));
}

TEST_F(FilesTest, ARewriteSaysWhichStepFailed) {
  temp_dir();
  write("ZEL.INI", "new");
  write("ZEL.BAK", "old");
  auto no_temporary_left = [] {
    for (const auto& e : std::filesystem::directory_iterator("."))
      if (e.path().filename().string().rfind(".zel-", 0) == 0) return false;
    return true;
  };
  RewriteFailure f;
  EXPECT_FALSE(rewrite_file("no/such/dir/ZEL.INI", "x", true, &f));
  EXPECT_EQ(f.step, RewriteFailure::Step::Open);
  EXPECT_EQ(f.error, ENOENT);
  {
    test::FileSizeLimit full(2);
    EXPECT_FALSE(rewrite_file("ZEL.INI", "more than two bytes", true, &f));
  }
  EXPECT_EQ(f.step, RewriteFailure::Step::Write);
  EXPECT_EQ(f.error, EFBIG);
  std::filesystem::create_directory("folder");
  EXPECT_FALSE(rewrite_file("folder", "x", true, &f));
  EXPECT_EQ(f.step, RewriteFailure::Step::Replace);
  EXPECT_EQ(f.error, EISDIR);
  // Nothing lost, nothing left behind.
  EXPECT_EQ(read("ZEL.INI"), "new");
  EXPECT_EQ(read("ZEL.BAK"), "old");
  EXPECT_TRUE(no_temporary_left());
}

TEST(ReadLineTest, PiecesLineEndsAndCtrlZ) {
  std::istringstream in(std::string(85, 'x') + "\r\nab\r\n\x1A");
  std::string line;
  bool ended = false;
  ASSERT_TRUE(read_line(in, line, 80, &ended));
  EXPECT_EQ(line.size(), 80u);
  EXPECT_FALSE(ended);
  ASSERT_TRUE(read_line(in, line, 80, &ended));
  EXPECT_EQ(line, "xxxxx");
  EXPECT_TRUE(ended);
  ASSERT_TRUE(read_line(in, line, 80));
  EXPECT_EQ(line, "ab");
  EXPECT_FALSE(read_line(in, line, 80));

  // A line of exactly the limit is whole; a '\r' inside a long line stays.
  std::istringstream exact(std::string(80, 'y') + "\nnext\n" + std::string(79, 'z') + "\rmore\n");
  ASSERT_TRUE(read_line(exact, line, 80, &ended));
  EXPECT_TRUE(ended);
  EXPECT_EQ(line.size(), 80u);
  ASSERT_TRUE(read_line(exact, line, 80, &ended));
  EXPECT_EQ(line, "next");
  ASSERT_TRUE(read_line(exact, line, 80, &ended));
  EXPECT_FALSE(ended);
  EXPECT_EQ(line, std::string(79, 'z') + "\r");
}

TEST(DeviceTest, DosNamesMapToLinuxDevices) {
  EXPECT_EQ(classify_device("NUL").kind, DeviceKind::Null);
  EXPECT_EQ(classify_device("con:").kind, DeviceKind::Console);
  EXPECT_EQ(classify_device("Lpt2").path, "/dev/lp1");
  EXPECT_EQ(classify_device("COM3:").path, "/dev/ttyS2");
  EXPECT_EQ(classify_device("prn").path, "/dev/lp0");
  // NUL whatever its extension, case or folder, as on DOS.
  for (const char* nul : {"nul.txt", "NUL.ZEL", "Nul.", "tests/nul.ZEL", "nul.ZEL:"})
    EXPECT_EQ(classify_device(nul).kind, DeviceKind::Null) << nul;
  for (const char* file : {"null", "nul_1.ZEL", "annul.txt", "nul/RUN.ZEL", "con.txt"})
    EXPECT_EQ(classify_device(file).kind, DeviceKind::File) << file;
}

TEST_F(FilesTest, NulIsNeverAFileAndConWritesIntoTheScreen) {
  temp_dir();
  {
    auto out = open_output("nul");
    ASSERT_TRUE(out);
    *out << "gone";
  }
  EXPECT_FALSE(file_exists("nul"));
  {
    auto out = open_output("CON");
    ASSERT_TRUE(out);
    *out << "on screen";
  }
  EXPECT_EQ(row(1), "on screen");
}

}  // namespace
}  // namespace zel
