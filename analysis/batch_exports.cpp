#include "analysis/batch_exports.h"

#include <filesystem>
#include <fstream>
#include <locale>
#include <memory>
#include <ostream>
#include <streambuf>

#include "analysis/closing_lines.h"
#include "analysis/readings_csv.h"
#include "analysis/results_reader.h"
#include "analysis/test_report.h"
#include "platform/cp437.h"
#include "platform/files.h"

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
  list_test_parameters(r, report);
  write_cycle_summary(r, summary_line, report, true);
  report.flush();
  return out.good() ? 0 : 1;
}

int csv_command(const std::string& results_name, const std::string& out_name, std::ostream& out,
                std::ostream& err) {
  QuietRecord q(err);
  ResultsData& r = q.r;
  if (!open_named(r, results_name, err)) return 1;
  if (int rc = read_results_header(r); rc != READ_GO_ON) return failed(rc, err);
  std::ofstream file;
  std::ostream* target = &out;
  if (out_name != "-") {
    std::error_code ec;
    if (std::filesystem::equivalent(out_name, r.file_name, ec)) {
      err << "zel: " << out_name << " is the results file itself\n" << std::flush;
      return 1;
    }
    file.open(out_name, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!file.is_open()) {
      err << "zel: cannot write " << out_name << "\n" << std::flush;
      return 1;
    }
    file.imbue(std::locale::classic());
    target = &file;
  }
  write_readings_csv(r, *target);
  target->flush();
  if (file.is_open()) file.close();
  if (!*target) {
    err << "zel: cannot write " << out_name << "\n" << std::flush;
    return 1;
  }
  return 0;
}

}  // namespace zel
