// Running the real clients the output is checked with (ImageMagick,
// Ghostscript, hp2xx): an argument list, no shell, the output captured.
#pragma once

#include <string>
#include <vector>

#include "support/test_files.h"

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

}  // namespace zel::test
