#include "analysis/batch_exports.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <locale>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>

#include "analysis/closing_lines.h"
#include "analysis/readings_csv.h"
#include "analysis/results_reader.h"
#include "analysis/results_report.h"
#include "platform/cp437.h"
#include "platform/exit.h"
#include "platform/files.h"
#include "platform/output_node.h"

#include <sys/stat.h>
#include <unistd.h>

namespace zel {

namespace {

class NullBuf : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

// The report's CP437 characters (the ohm sign, box lines) as UTF-8.
class Utf8Buf : public std::streambuf {
 public:
  explicit Utf8Buf(std::ostream& out) : out_(out) {}

 protected:
  int_type overflow(int_type c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    char byte = static_cast<char>(c);
    out_ << cp437_to_utf8(std::string_view(&byte, 1));
    return out_.good() ? c : traits_type::eof();
  }
  int sync() override { return out_.flush().good() ? 0 : -1; }

 private:
  std::ostream& out_;
};

// The reader's record, talking only through the error stream.
struct QuietRecord {
  explicit QuietRecord(std::ostream& err) : quiet(&null_buf) {
    r.console = &quiet;
    r.errors = &err;
  }
  NullBuf null_buf;
  std::ostream quiet;
  ResultsData r;
};

bool open_named(ResultsData& r, const std::string& name, std::ostream& err) {
  return open_results_for_script(r, name, err);
}

int failed(int rc, std::ostream& err) { return script_read_failed(rc, err); }

}  // namespace

// A name without an extension is a .ZEL file, as in the dialogue.
bool open_results_for_script(ResultsData& r, const std::string& name, std::ostream& err) {
  if (open_results_file(r, name)) return true;
  if (split_path(name).ext.empty() && open_results_file(r, name + ".ZEL")) return true;
  err << "*ERROR* file \"" << name << "\" dosn't exist.\n" << std::flush;
  return false;
}

// The step's message is out already unless the file is corrupt.
int script_read_failed(int rc, std::ostream& err) {
  if (rc == READ_CORRUPT) err << (CORRUPT_FILE_MESSAGE + 1) << '\n';
  err << std::flush;
  return 1;
}

std::string read_failure(int rc, const std::string& printed) {
  std::ostringstream m;
  script_read_failed(rc, m);
  std::string text = printed + m.str();
  for (char& c : text)
    if (c == '\n') c = ' ';
  const std::size_t b = text.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : text.substr(b, text.find_last_not_of(' ') - b + 1);
}

namespace {

// What a failed write says: the system's reason when it left one.
std::string write_failure(int error) {
  return error != 0 ? ": " + output_error_text(error) : std::string();
}

// Where the CSV of a named OUT goes. A device or a pipe takes the rows as
// they come. Anything else is written under OUT.part, which takes the name
// only when complete: a full disk leaves an older OUT as it was.
class CsvFile {
 public:
  explicit CsvFile(const std::string& name) : name_(name) {
    struct stat st {};
    const bool exists = lstat(name.c_str(), &st) == 0;
    struct stat target {};
    const bool in_place = exists && !S_ISREG(st.st_mode) &&
                          !(S_ISLNK(st.st_mode) &&
                            (stat(name.c_str(), &target) != 0 || S_ISREG(target.st_mode)));
    OutputFd fd;
    if (in_place) {
      fd = open_output_node(name, O_TRUNC);
    } else {
      part_ = name + ".part";
      // Never through a link left under that name.
      fd = open_output_node(part_, O_CREAT | O_TRUNC | O_NOFOLLOW);
      if (fd && fd.node != OutputNode::File) {
        fd.close();
        fd.error = NOT_AN_OUTPUT;
      }
      // The permissions of the file it replaces.
      if (fd && exists && S_ISREG(st.st_mode)) fchmod(fd.get(), st.st_mode & 07777);
      if (fd) {
        created_ = true;
        // A program ended meanwhile (a signal) leaves no part behind.
        cleanup_ = on_exit_cleanup([part = part_] { ::unlink(part.c_str()); });
      }
    }
    error_ = fd.error;
    if (fd) stream_ = std::make_unique<OutputStream>(std::move(fd), LineEnds::AsWritten);
    if (stream_ && !part_.empty()) stream_->write_back_early();
  }
  ~CsvFile() {
    if (created_) ::unlink(part_.c_str());
  }
  CsvFile(const CsvFile&) = delete;
  CsvFile& operator=(const CsvFile&) = delete;

  OutputStream* stream() { return stream_.get(); }
  int error() const { return error_; }
  const std::string& where() const { return part_.empty() ? name_ : part_; }

  // Everything written: the file takes its name. False with error() set
  // when not.
  bool finish() {
    const bool written = stream_->close(!part_.empty());
    if (!written) {
      error_ = stream_->error();
      return false;
    }
    if (part_.empty()) return true;
    if (std::rename(part_.c_str(), name_.c_str()) != 0) {
      error_ = errno;
      return false;
    }
    created_ = false;
    cleanup_ = {};
    return true;
  }

 private:
  std::string name_, part_;
  std::unique_ptr<OutputStream> stream_;
  int error_ = 0;
  bool created_ = false;  // part_ is ours to remove
  CleanupHandle cleanup_;
};

}  // namespace

int report_command(const std::string& results_name, std::ostream& out, std::ostream& err) {
  QuietRecord q(err);
  ResultsData& r = q.r;
  if (!open_named(r, results_name, err)) return 1;
  if (int rc = read_results_header(r); rc != READ_GO_ON) return failed(rc, err);
  if (int rc = read_cycles(r); rc != READ_GO_ON) return failed(rc, err);

  // From the test's start line on to its closing section.
  std::string summary_line;
  if (r.file.skip_to_test_start()) summary_line = read_closing_lines(r.file, {}, [](std::string_view) {});

  Utf8Buf utf8(out);
  std::ostream report(&utf8);
  report.imbue(std::locale::classic());
  errno = 0;
  list_test_parameters(r, report);
  write_cycle_summary(r, summary_line, report, true);
  report.flush();
  if (out.good()) return 0;
  err << "zel: cannot write the report" << write_failure(errno) << "\n" << std::flush;
  return 1;
}

int export_to(const std::string& out_name, std::ostream& out, std::ostream& err,
              const std::vector<std::string>& inputs,
              const std::function<void(std::ostream&)>& write) {
  if (out_name == "-") {
    errno = 0;
    write(out);
    out.flush();
    if (out.good()) return 0;
    // A reader that went away (EPIPE) or a full disk behind the output.
    err << "zel: cannot write the CSV to standard output" << write_failure(errno) << "\n"
        << std::flush;
    return 1;
  }
  std::error_code ec;
  for (const std::string& input : inputs)
    if (std::filesystem::equivalent(out_name, input, ec)) {
      err << "zel: " << out_name << " is the results file itself\n" << std::flush;
      return 1;
    }
  CsvFile file(out_name);
  if (!file.stream()) {
    err << "zel: cannot write " << file.where() << write_failure(file.error()) << "\n" << std::flush;
    return 1;
  }
  file.stream()->imbue(std::locale::classic());
  write(*file.stream());
  if (!file.finish()) {
    err << "zel: cannot write " << out_name << write_failure(file.error()) << "\n" << std::flush;
    return 1;
  }
  return 0;
}

int csv_command(const std::string& results_name, const std::string& out_name, std::ostream& out,
                std::ostream& err) {
  QuietRecord q(err);
  ResultsData& r = q.r;
  if (!open_named(r, results_name, err)) return 1;
  if (int rc = read_results_header(r); rc != READ_GO_ON) return failed(rc, err);
  return export_to(out_name, out, err, {r.file_name},
                   [&r](std::ostream& os) { write_readings_csv(r, os); });
}

}  // namespace zel
