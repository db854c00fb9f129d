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

// The screen as the user last saw it, kept for --dump-screen just before
// the program's final clear (which would leave only a blank page).
void keep_final_screen();

}  // namespace zel
