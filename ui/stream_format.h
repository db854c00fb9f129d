// Keeps a stream's number format (flags, precision, fill) for the length of
// a screen or a page, so that one screen's fixed-point output does not leak
// into the next.
#pragma once

#include <ios>
#include <ostream>

namespace zel {

class StreamFormat {
 public:
  explicit StreamFormat(std::ostream& os)
      : os_(os), flags_(os.flags()), precision_(os.precision()), fill_(os.fill()) {}
  ~StreamFormat() {
    os_.flags(flags_);
    os_.precision(precision_);
    os_.fill(fill_);
  }
  StreamFormat(const StreamFormat&) = delete;
  StreamFormat& operator=(const StreamFormat&) = delete;

 private:
  std::ostream& os_;
  std::ios::fmtflags flags_;
  std::streamsize precision_;
  char fill_;
};

}  // namespace zel
