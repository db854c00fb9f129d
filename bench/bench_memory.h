// What the benchmarks say of memory: a field of /proc/self/status, and the
// peak of one run above what the process held before it.
#pragma once

#include <fstream>
#include <string>

namespace zel::bench {

inline long status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string key;
  long value = -1;
  while (in >> key) {
    if (key == field) {
      in >> value;
      break;
    }
    in.ignore(4096, '\n');
  }
  return value;
}

template <class F>
double peak_mb_of(F run) {
  const long before = status_kb("VmRSS:");
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  run();
  return static_cast<double>(status_kb("VmHWM:") - before) / 1024.0;
}

}  // namespace zel::bench
