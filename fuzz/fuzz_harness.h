// What every fuzz target shares: the program's pieces on a simulated
// platform (simulated clock, scripted keys, in-memory screen, silent
// speaker), in a private temporary folder that is the program directory and,
// while a reader runs, the current directory, with an exit path that throws
// instead of ending the fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace zel::fuzz {

// Once per process: the temporary folder and the platform.
void set_up();

// The input as text, NUL bytes and all.
inline std::string as_text(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// Writes the input as a file of the temporary folder (NAME is relative to it).
void write_file(const std::string& name, const std::uint8_t* data, std::size_t size);

// Runs one reading as the program would: a fresh screen and key script (a
// few keys for any question asked), no clean-ups or messages left from the
// run before. Returns the exit status when the reader ended the program,
// -1 when it returned.
int run(const std::function<void()>& reader);

}  // namespace zel::fuzz
