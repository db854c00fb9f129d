// Running the real clients the output is checked with (ImageMagick,
// Ghostscript, hp2xx): an argument list, no shell, the output captured.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zel::test {

struct RunResult {
  int exit_status = -1;  // -1 when it could not be run
  std::string output;    // standard output and standard error together
};

RunResult run_program(const std::vector<std::string>& argv);

// The program when it is there (an absolute path), else empty.
std::string program_path(const std::string& name);

// The Debian package's ImageMagick tool ("convert", "identify") as the start
// of an argument list, not a stand-in of the same name elsewhere on PATH;
// empty when absent.
std::vector<std::string> imagemagick(const std::string& tool);

// A folder of its own for a test, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zel-output-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string as_string(const std::vector<std::uint8_t>& b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

}  // namespace zel::test
