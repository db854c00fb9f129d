// The whole program: the command line, the platform it runs on, and the
// program itself. zel_main.cpp only calls this.
#pragma once

namespace zel {

enum class PlatformSetup {
  Install,  // the real clock or --speed, the terminal or the in-memory screen, --keys
  Keep,     // the platform already installed (in-process tests); --keys and
            // --speed are checked but not installed, the program directory is kept
};

// Never returns: every ending goes through exit_program.
int run_program(int argc, char** argv, PlatformSetup setup = PlatformSetup::Install);

}  // namespace zel
