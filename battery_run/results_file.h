// The results file of a running test. Each line is handed to the system
// whole when its line end is written, so the file never holds a torn line
// in its middle; record lines (those beginning with '*') and every commit
// also reach the disk.
//
// A full disk (or a full file-size limit) loses only reading lines. Every
// other line (the header, the records, the closing section) that cannot be
// written waits, in order, and is written as soon as there is room again;
// while any line waits, reading lines are dropped whole, so the file reads
// as the test ran. failed() reports both.
//
// The file is locked (flock) while this program writes it, so a second
// program offered the same name can tell that another test is writing it.
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>

namespace zel {

class ResultsFile {
 public:
  // Exists: the file is there and no other test writes it; it is held so
  // until it is replaced or given up. InUse: another test is writing it.
  enum class OpenResult { Opened, Exists, InUse, Failed };

  ResultsFile();
  ~ResultsFile();
  ResultsFile(const ResultsFile&) = delete;
  ResultsFile& operator=(const ResultsFile&) = delete;

  // Creates path; an existing file is never replaced.
  OpenResult open_new(const std::string& path);
  // For an existing file the user agreed to overwrite: the new file is
  // written beside it and replaces it only when the test starts, so an
  // abandoned set-up leaves the old file as it was. Only a regular file
  // that this user may write is ever replaced.
  bool open_replacing(const std::string& path);
  // A sink that stores nothing and is never a file (Just Charge).
  void open_null();

  bool is_open() const;
  bool is_null() const;
  const std::string& path() const { return path_; }

  // The test starts: a replacement takes the old file's place.
  bool start();
  // The set-up was abandoned: closes and removes what this set-up created,
  // and nothing else.
  void abandon();
  // The end of the test: everything to disk, then closed. False when the
  // file was not open. Lines that still cannot be written are reported on
  // the standard error stream and kept for the terminal.
  bool close();

  // Where the lines go; fixed-point numbers in the C locale.
  std::ostream& out();
  // A reading line, with its line end: written now or dropped, never kept.
  void write_reading(const std::string& line);
  // Everything written so far reaches the disk.
  void commit();
  // The last line could not be written, or lines wait for room.
  bool failed() const;
  std::size_t lines_waiting() const;

 private:
  class LineBuffer;
  void release_held();
  std::unique_ptr<LineBuffer> buffer_;
  std::unique_ptr<std::ostream> stream_;
  std::string path_;
  std::string replacement_;  // the new file while it waits to replace path_
  bool created_ = false;     // this set-up created path_ (or the replacement)
  int held_ = -1;            // the existing file, locked until it is replaced
};

}  // namespace zel
