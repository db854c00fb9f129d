// The results file of a running test. Each line is handed to the system
// whole when its line end is written, so the file never holds a torn line
// in its middle; record lines (those beginning with '*') and every commit
// also reach the disk. A line that cannot be written (the disk is full) is
// dropped whole and reported through failed(); the next line tries again,
// so writing resumes by itself once there is room.
#pragma once

#include <memory>
#include <ostream>
#include <string>

namespace zel {

class ResultsFile {
 public:
  enum class OpenResult { Opened, Exists, Failed };

  ResultsFile();
  ~ResultsFile();
  ResultsFile(const ResultsFile&) = delete;
  ResultsFile& operator=(const ResultsFile&) = delete;

  // Creates path; an existing file is never replaced.
  OpenResult open_new(const std::string& path);
  // For an existing file the user agreed to overwrite: the new file is
  // written beside it and replaces it only when the test starts, so an
  // abandoned set-up leaves the old file as it was.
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
  // file was not open.
  bool close();

  // Where the lines go; fixed-point numbers in the C locale.
  std::ostream& out();
  // Everything written so far reaches the disk.
  void commit();
  // The last line could not be written.
  bool failed() const;

 private:
  class LineBuffer;
  std::unique_ptr<LineBuffer> buffer_;
  std::unique_ptr<std::ostream> stream_;
  std::string path_;
  std::string replacement_;  // the new file while it waits to replace path_
  bool created_ = false;     // this set-up created path_ (or the replacement)
};

}  // namespace zel
