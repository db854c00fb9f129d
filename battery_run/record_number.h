// Numbers in the results file's record lines: fixed-point with a given
// count of decimals, the stream's own precision left as it was.
#pragma once

#include <ostream>

namespace zel {

struct RecordNumber {
  double value;
  int decimals;
};
inline RecordNumber decimals(double value, int count) { return {value, count}; }

inline std::ostream& operator<<(std::ostream& os, RecordNumber n) {
  std::streamsize before = os.precision(n.decimals);
  std::ios_base::fmtflags flags = os.setf(std::ios_base::fixed, std::ios_base::floatfield);
  os << n.value;
  os.precision(before);
  os.setf(flags, std::ios_base::floatfield);
  return os;
}

}  // namespace zel
