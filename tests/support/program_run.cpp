#include "support/program_run.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/exit.h"
#include "platform/files.h"
#include "settings/settings.h"
#include "shell/run_program.h"
#include "support/test_platform.h"

namespace zel::test {

int run_whole_program(std::vector<std::string> args) {
  args.insert(args.begin(), "zel");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int status = -1;
  try {
    run_program(static_cast<int>(args.size()), argv.data(), PlatformSetup::Keep);
    ADD_FAILURE() << "run_program returned";
  } catch (const ProgramExited& e) {
    status = e.status;
  } catch (const KeysRanOut&) {
    status = KEYS_RAN_OUT_STATUS;
  }
  settings = nullptr;
  return status;
}

ProgramDirectory::ProgramDirectory(const std::string& folder)
    : old_(program_directory()), path_(folder + "prog/") {
  std::filesystem::create_directory(path_);
  set_program_directory(path_);
}

ProgramDirectory::~ProgramDirectory() { set_program_directory(old_); }

void ProgramRunTest::SetUp() {
  PlatformTest::SetUp();
  dir_ = temp_dir();
  program_dir_ = std::make_unique<ProgramDirectory>(dir_);
}

void ProgramRunTest::TearDown() {
  program_dir_.reset();
  settings = nullptr;
  PlatformTest::TearDown();
}

}  // namespace zel::test
