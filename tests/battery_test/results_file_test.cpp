#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>

#include "battery_test/results_file.h"
#include "support/test_platform.h"

namespace zel {
namespace {

class ResultsFileTest : public test::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    temp_dir();
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::size_t files_here() {
    std::size_t n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(".")) ++n;
    return n;
  }
};

TEST_F(ResultsFileTest, LinesReachTheFileWholeAndNumbersAreFixedPoint) {
  ResultsFile f;
  ASSERT_EQ(f.open_new("T.ZEL"), ResultsFile::OpenResult::Opened);
  f.out() << "12 " << std::setprecision(3) << 1.25f << " ";
  EXPECT_EQ(read("T.ZEL"), "");  // half a line stays with the program
  f.out() << "\n*discharge       1 0 12\n";
  EXPECT_EQ(read("T.ZEL"), "12 1.250 \n*discharge       1 0 12\n");
  EXPECT_TRUE(f.close());
  EXPECT_FALSE(f.close());
}

TEST_F(ResultsFileTest, AnExistingFileIsNeverReplacedUnlessTheTestStarts) {
  std::ofstream("OLD.ZEL") << "old results\n";
  ResultsFile f;
  EXPECT_EQ(f.open_new("OLD.ZEL"), ResultsFile::OpenResult::Exists);
  EXPECT_EQ(f.open_new("no/such/folder/X.ZEL"), ResultsFile::OpenResult::Failed);

  // Overwrite agreed, then the set-up is abandoned: the old file stays.
  ASSERT_TRUE(f.open_replacing("OLD.ZEL"));
  f.out() << "Zelotron Data File\n";
  f.abandon();
  EXPECT_EQ(read("OLD.ZEL"), "old results\n");
  EXPECT_EQ(files_here(), 1u);

  // Overwrite agreed and the test starts: now it is replaced.
  ASSERT_TRUE(f.open_replacing("OLD.ZEL"));
  f.out() << "Zelotron Data File\n";
  EXPECT_EQ(read("OLD.ZEL"), "old results\n");
  EXPECT_TRUE(f.start());
  f.out() << "*battery_test 1 0\n";
  f.close();
  EXPECT_EQ(read("OLD.ZEL"), "Zelotron Data File\n*battery_test 1 0\n");
  EXPECT_EQ(files_here(), 1u);
}

TEST_F(ResultsFileTest, AbandoningRemovesOnlyWhatTheSetUpCreated) {
  ResultsFile f;
  ASSERT_EQ(f.open_new("NEW.ZEL"), ResultsFile::OpenResult::Opened);
  f.abandon();
  EXPECT_FALSE(std::filesystem::exists("NEW.ZEL"));

  std::ofstream("nul") << "someone's file\n";
  f.open_null();
  EXPECT_TRUE(f.is_open());
  f.out() << "*battery_test 1 0\n";
  f.abandon();
  f.open_null();
  f.close();
  EXPECT_EQ(read("nul"), "someone's file\n");
}

TEST_F(ResultsFileTest, AFullDiskDropsWholeLinesAndWritingResumes) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  ResultsFile f;
  ASSERT_EQ(f.open_new("FULL.ZEL"), ResultsFile::OpenResult::Opened);
  rlimit small = saved;
  small.rlim_cur = 40;  // room for three lines and a half
  setrlimit(RLIMIT_FSIZE, &small);
  for (int i = 0; i < 5; ++i) f.out() << "100" << i << " 1.234 5.678\n";  // 16 bytes each
  EXPECT_TRUE(f.failed());
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(read("FULL.ZEL"), "1000 1.234 5.678\n1001 1.234 5.678\n");
  f.out() << "*battery_test 0 9\n";
  EXPECT_FALSE(f.failed());
  f.close();
  EXPECT_EQ(read("FULL.ZEL"), "1000 1.234 5.678\n1001 1.234 5.678\n*battery_test 0 9\n");
}

}  // namespace
}  // namespace zel
