#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

#include "battery_run/results_file.h"
#include "platform/console.h"
#include "support/file_size_limit.h"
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

TEST_F(ResultsFileTest, AFullDiskDropsReadingLinesAndKeepsEveryOtherLineUntilThereIsRoom) {
  ResultsFile f;
  ASSERT_EQ(f.open_new("FULL.ZEL"), ResultsFile::OpenResult::Opened);
  {
    test::FileSizeLimit full(0);  // full from the first byte
    f.out() << "Zelotron Data File\n\n";
    f.out() << "*battery_test 1 0\n";
    f.write_reading("10 1.234 \n");
    EXPECT_TRUE(f.failed());
    f.out() << "*discharge       1 0 11\n";
    EXPECT_EQ(f.lines_waiting(), 4u);
    f.commit();  // still no room
  }
  EXPECT_EQ(read("FULL.ZEL"), "");
  // Room again: what waited goes first, in order, then the reading.
  f.write_reading("20 1.250 \n");
  EXPECT_FALSE(f.failed());
  EXPECT_EQ(read("FULL.ZEL"), "Zelotron Data File\n\n*battery_test 1 0\n*discharge       1 0 11\n20 1.250 \n");

  {
    // Room for a line and a half: the half is taken back, nothing is torn.
    test::FileSizeLimit full(read("FULL.ZEL").size() + 15);
    f.write_reading("30 1.260 \n");
    f.write_reading("40 1.270 \n");
    f.out() << "*discharge       0 0 45 cap12.000\n";
    f.write_reading("50 1.280 \n");  // dropped: a record waits before it
    EXPECT_TRUE(f.failed());
  }
  f.commit();
  EXPECT_FALSE(f.failed());
  EXPECT_EQ(read("FULL.ZEL"),
            "Zelotron Data File\n\n*battery_test 1 0\n*discharge       1 0 11\n20 1.250 \n30 1.260 \n"
            "*discharge       0 0 45 cap12.000\n");
  f.close();
}

TEST_F(ResultsFileTest, LinesThatStillFindNoRoomAtTheEndAreReported) {
  ResultsFile f;
  ASSERT_EQ(f.open_new("END.ZEL"), ResultsFile::OpenResult::Opened);
  test::FileSizeLimit full(0);
  f.out() << "*battery_test 0 99\n\n*cycle_start\n";
  EXPECT_TRUE(f.close());
  EXPECT_NE(standard_error_copy().find("Disk Full.  3 lines could not be written to \"END.ZEL\"."),
            std::string::npos)
      << standard_error_copy();
}

TEST_F(ResultsFileTest, AFileThatATestIsWritingIsInUseForEveryOther) {
  std::ofstream("OLD.ZEL") << "old results\n";
  ResultsFile first, second;
  ASSERT_EQ(first.open_new("RUN.ZEL"), ResultsFile::OpenResult::Opened);
  EXPECT_EQ(second.open_new("RUN.ZEL"), ResultsFile::OpenResult::InUse);
  // A set-up that is to replace a file holds it until then.
  ASSERT_EQ(first.open_new("OLD.ZEL"), ResultsFile::OpenResult::Exists);
  EXPECT_EQ(second.open_new("OLD.ZEL"), ResultsFile::OpenResult::InUse);
  ASSERT_TRUE(first.open_replacing("OLD.ZEL"));
  first.out() << "Zelotron Data File\n";
  EXPECT_EQ(second.open_new("OLD.ZEL"), ResultsFile::OpenResult::InUse);
  ASSERT_TRUE(first.start());
  EXPECT_EQ(second.open_new("OLD.ZEL"), ResultsFile::OpenResult::InUse);
  EXPECT_EQ(read("OLD.ZEL"), "Zelotron Data File\n");
  // Once the test has ended the file is free, and an abandoned set-up
  // frees what it held.
  first.close();
  ASSERT_EQ(second.open_new("OLD.ZEL"), ResultsFile::OpenResult::Exists);
  second.abandon();
  EXPECT_EQ(first.open_new("OLD.ZEL"), ResultsFile::OpenResult::Exists);
  EXPECT_EQ(read("OLD.ZEL"), "Zelotron Data File\n");
}

TEST_F(ResultsFileTest, OnlyARegularFileThisUserMayWriteIsReplaced) {
  std::ofstream("LOCKED.ZEL") << "someone's results\n";
  std::filesystem::permissions("LOCKED.ZEL", std::filesystem::perms::owner_read);
  std::filesystem::create_directory("FOLDER.ZEL");
  ResultsFile f;
  EXPECT_EQ(f.open_new("FOLDER.ZEL"), ResultsFile::OpenResult::Exists);
  EXPECT_FALSE(f.open_replacing("FOLDER.ZEL"));
  EXPECT_FALSE(f.open_replacing("/dev/null"));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  // root may write anything; everyone else may not write a read-only file.
  if (::geteuid() != 0) {
    EXPECT_EQ(f.open_new("LOCKED.ZEL"), ResultsFile::OpenResult::Exists);
    EXPECT_FALSE(f.open_replacing("LOCKED.ZEL"));
  }
  f.abandon();
  EXPECT_EQ(read("LOCKED.ZEL"), "someone's results\n");
  EXPECT_EQ(files_here(), 2u);
}

}  // namespace
}  // namespace zel
