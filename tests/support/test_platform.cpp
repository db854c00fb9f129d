#include "test_platform.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "platform/files.h"
#include "ui/console_helpers.h"
#include "ui/field_entry.h"
#include "ui/manipulators.h"

namespace zel::test {

namespace {

LocalTime test_start_time() {
  LocalTime t;
  t.year = 2026;
  t.month = 12;
  t.day = 22;
  t.hour = 9;
  return t;
}

}  // namespace

void install_test_platform() {
  Platform& p = platform();
  p.clock = std::make_unique<SimClock>(0.0, test_start_time());
  auto keys = std::make_unique<ScriptedKeys>();
  keys->on_exhausted([] { throw KeysRanOut{}; });
  p.keys = std::move(keys);
  p.renderer = std::make_unique<NullRenderer>();
  p.speaker = std::make_unique<RecordingSpeaker>();
  p.screen.clear();
  p.screen.show_cursor(true);
  con().buf().reset();
  con().buf().activate();
  con().copyfmt(std::ios(nullptr));
  con().clear();
  reset_exit_state();
  set_exit_handler([](int status) { throw ProgramExited{status}; });
  redirect_standard_streams(true);
  standard_error_copy().clear();
  // Nothing pending from an earlier test.
  clear_screen(ClearMode::DropPause);
  forget_pushed_key();
  set_colour_mode(true);
}

void PlatformTest::SetUp() {
  install_test_platform();
  keys_ = static_cast<ScriptedKeys*>(platform().keys.get());
  clock_ = static_cast<SimClock*>(platform().clock.get());
  speaker_ = static_cast<RecordingSpeaker*>(platform().speaker.get());
}

void PlatformTest::TearDown() {
  redirect_standard_streams(false);
  set_exit_handler({});
  reset_exit_state();
  if (!old_cwd_.empty()) {
    if (chdir(old_cwd_.c_str()) != 0) {
    }
    std::error_code ec;
    std::filesystem::remove_all(temp_dir_, ec);
  }
}

void PlatformTest::type(const std::string& script) {
  std::string error = keys().parse(script, clock().now());
  ASSERT_EQ(error, "") << script;
}

std::string PlatformTest::row(int r) const {
  std::string line = platform().screen.row_text(r);
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

std::string PlatformTest::temp_dir() {
  if (temp_dir_.empty()) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zel-test-XXXXXX").string();
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) return {};
    temp_dir_ = name.data();
    old_cwd_ = current_directory();
    if (chdir(temp_dir_.c_str()) != 0) {
    }
  }
  return temp_dir_ + "/";
}

}  // namespace zel::test
