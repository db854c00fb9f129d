// The profile editor from the main menu, the whole program in-process on
// the simulated unit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/files.h"
#include "settings/settings.h"
#include "shell/run_program.h"
#include "support/program_run.h"
#include "support/test_platform.h"

namespace zel {
namespace {

constexpr int RAN_OUT = test::KEYS_RAN_OUT_STATUS;

class ProfileProgramTest : public test::ProgramRunTest {
 protected:
  int run(const std::string& script) {
    type(script);
    return test::run_whole_program({"--device", "sim"});
  }
  static std::string read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

TEST_F(ProfileProgramTest, KeysMakeAProfileWithAutocompletionAndSaveIt) {
  EXPECT_EQ(run("c"
                " a \"4 cell 1000mAh NiCd pack, timed charge\" <Enter>"
                " c 1000 <Enter> d a e 4 <Enter>"
                " <F2> a"
                " <F4> pack <Enter>"
                " <Esc> <Esc>"),
            EXIT_OK);
  // Exactly the shipped example, which was made the same way.
  EXPECT_EQ(read("pack.bap"), read(ZEL_SOURCE_DIR "/data/nicd1000.bap"));
  EXPECT_FALSE(file_exists("pack.BAK"));
}

TEST_F(ProfileProgramTest, AUnitThatDoesNotOpenIsReported) {
  std::ofstream("ZEL.CAL") << "ZEL\n";
  EXPECT_EQ(run("c"), RAN_OUT);
  const std::string screen = screen_text();
  EXPECT_NE(screen.find("Bad calibration file."), std::string::npos);
  EXPECT_NE(screen.find("\nUnable to edit a battery.\n<hit any key to continue>"), std::string::npos)
      << screen;
}

}  // namespace
}  // namespace zel
