// Runs the whole program in-process, on the platform the test installed.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace zel::test {

// What run_whole_program gives when the program was still waiting for a key
// at the end of the script.
constexpr int KEYS_RAN_OUT_STATUS = -4;

// The program with these arguments (the program name is added): its exit
// status, or KEYS_RAN_OUT_STATUS. Settings are forgotten afterwards.
int run_whole_program(std::vector<std::string> args);

// A program directory of its own ("prog/" in `folder`) while it lives.
class ProgramDirectory {
 public:
  explicit ProgramDirectory(const std::string& folder);
  ~ProgramDirectory();
  ProgramDirectory(const ProgramDirectory&) = delete;
  ProgramDirectory& operator=(const ProgramDirectory&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string old_;
  std::string path_;
};

}  // namespace zel::test

#include "support/test_platform.h"

namespace zel::test {

// A test that runs the whole program: a fresh folder as the current
// directory, with its own program directory inside.
class ProgramRunTest : public PlatformTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string dir_;

 private:
  std::unique_ptr<ProgramDirectory> program_dir_;
};

}  // namespace zel::test
