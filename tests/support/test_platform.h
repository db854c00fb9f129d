// A simulated platform for in-process tests: simulated clock that jumps to
// every wait, scripted keys, the in-memory screen, a recording speaker, and
// an exit path that throws ProgramExited instead of ending the test program.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/speaker.h"

namespace zel::test {

// Raised when a test asks for a key that the script does not have.
struct KeysRanOut {};

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  ScriptedKeys& keys() { return *keys_; }
  SimClock& clock() { return *clock_; }
  RecordingSpeaker& recorded_speaker() { return *speaker_; }
  // Types the script (the --keys format) at the present simulated time.
  void type(const std::string& script);
  std::string screen_text() const { return platform().screen.text(); }
  std::string row(int r) const;  // trailing blanks dropped

  // A fresh folder for files, made the current directory for the test.
  std::string temp_dir();

 private:
  ScriptedKeys* keys_ = nullptr;
  SimClock* clock_ = nullptr;
  RecordingSpeaker* speaker_ = nullptr;
  std::string old_cwd_;
  std::string temp_dir_;
};

// Installs the simulated platform for code outside a PlatformTest fixture.
void install_test_platform();

}  // namespace zel::test
