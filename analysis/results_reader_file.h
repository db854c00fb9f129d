// A results file opened for reading, read line by line as fgets with a
// buffer of 81 characters read it: at most 80 characters a piece, so a longer
// line comes as several. Streamed through a fixed buffer, so a file of any
// length is read in the same memory; every reading step rewinds it.
//
// DOS files read the same: the '\r' of a CR LF line end and a Ctrl-Z at the
// end of the file are dropped. A NUL ends a line's text, as it did in the C
// strings the lines were read into. A last line without its line end (a
// test cut short by a crash or a power cut tears it) is no line: the file
// is read up to its last whole line.
#pragma once

#include <cstddef>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

constexpr std::size_t RESULTS_LINE_CHARS = 80;

struct ResultsLine {
  std::string_view text;  // without its line end; valid until the next read
  bool ended = false;     // the piece reached its line end
  // A NUL ended the text with more of the piece after it: where a NUL took
  // a line end's place, the next line went into this one.
  bool cut = false;
  // The length fgets would have given: the text and its newline.
  std::size_t raw_size() const { return text.size() + (ended ? 1 : 0); }
};

// Where the header ends: fed the pieces from the top of the file in order,
// it tells the header's lines from the test's start record
// ("*battery_test 1 T"). A reading line before it, or a start record that
// is not whole, means the record was damaged: the file cannot be read as
// the writer left it.
class TestStartFinder {
 public:
  enum class Verdict { Header, Start, Broken };
  Verdict feed(const ResultsLine& line);
  int pieces() const { return pieces_; }  // counted up to 2 only
  bool in_profile_copy() const { return profile_copy_; }

 private:
  int pieces_ = 0;
  bool continued_ = false;     // the previous piece did not reach its line end
  bool profile_copy_ = false;  // inside a "*battery_profile" copy
};

class ResultsReaderFile {
 public:
  ResultsReaderFile();

  // Opens a normal file (never a folder or a device), with the case
  // fallback for names from DOS. False when there is none.
  bool open(const std::string& name);
  bool is_open() const { return in_.is_open(); }
  void close();
  // The path that was opened.
  const std::string& path() const { return path_; }

  void rewind();
  // From the start up to the test's start record ("*battery_test 1"), each
  // line on the way, that one included, given to `each`. False when the
  // file has none, or a damaged one (TestStartFinder).
  bool skip_to_test_start(const std::function<void(std::string_view)>& each = {});
  // The next piece of at most max_chars characters; false at the end of
  // the file.
  bool next(ResultsLine& line, std::size_t max_chars = RESULTS_LINE_CHARS);

 private:
  void fill(std::size_t wanted);
  bool line_end_ahead(std::size_t from);

  std::ifstream in_;
  std::string path_;
  std::vector<char> buf_;
  std::size_t pos_ = 0, end_ = 0;
  std::size_t known_line_end_ = 0;  // a '\n' at this index, when > pos_
  bool eof_ = false;
};

}  // namespace zel
