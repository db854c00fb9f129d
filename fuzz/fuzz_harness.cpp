#include "fuzz/fuzz_harness.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

#include "platform/console.h"
#include "platform/exit.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/speaker.h"
#include "ui/console_helpers.h"
#include "ui/field_entry.h"
#include "ui/manipulators.h"

namespace zel::fuzz {

namespace {

std::string folder;
int home = -1;  // the directory libFuzzer was started in, for its own paths

// The temporary folder is the current directory only while a reader runs,
// so that corpus and finding paths stay relative to where the fuzzer started.
class InFolder {
 public:
  InFolder() {
    if (chdir(folder.c_str()) != 0) std::abort();
  }
  ~InFolder() {
    if (fchdir(home) != 0) std::abort();
  }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;
};

void remove_folder() {
  std::error_code ec;
  if (!folder.empty()) std::filesystem::remove_all(folder, ec);
}

LocalTime fixed_start() {
  LocalTime t;
  t.year = 2026;
  t.month = 6;
  t.day = 1;
  t.hour = 9;
  return t;
}

}  // namespace

void set_up() {
  static bool done = false;
  if (done) return;
  done = true;
  // A RAM disk where there is one: the readers' files are written anew for
  // every input.
  std::error_code ec;
  std::string tmp = std::filesystem::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0
                        ? std::string("/dev/shm")
                        : std::filesystem::temp_directory_path().string();
  // Named by the process, so that scripts/fuzz.sh can remove what a fuzzer
  // stopped by Ctrl-C or a finding left behind.
  std::string base = tmp + "/zel-fuzz-" + std::to_string(getpid()) + "-XXXXXX";
  if (!mkdtemp(base.data())) {
    std::perror("zel fuzz: mkdtemp");
    std::abort();
  }
  folder = base + "/";
  home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (home < 0) {
    std::perror("zel fuzz: the current directory");
    std::abort();
  }
  std::atexit(remove_folder);
  set_program_directory(folder);

  Platform& p = platform();
  p.clock = std::make_unique<SimClock>(0.0, fixed_start());
  p.renderer = std::make_unique<NullRenderer>();
  p.speaker = std::make_unique<RecordingSpeaker>();
  set_exit_handler([](int status) { throw ProgramExited{status}; });
  redirect_standard_streams(true);
  set_colour_mode(true);
}

void write_file(const std::string& name, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(folder + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

int run(const std::function<void()>& reader) {
  Platform& p = platform();
  auto keys = std::make_unique<ScriptedKeys>();
  keys->add_text("nnn");
  p.keys = std::move(keys);
  p.screen.clear();
  con().buf().reset();
  con().buf().activate();
  con().clear();
  reset_exit_state();
  standard_error_copy().clear();
  clear_screen(ClearMode::DropPause);
  forget_pushed_key();
  int status = -1;
  InFolder here;
  try {
    reader();
  } catch (const ProgramExited& e) {
    status = e.status;
  }
  reset_exit_state();
  return status;
}

}  // namespace zel::fuzz
