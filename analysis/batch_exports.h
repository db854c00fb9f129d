// The reader without a dialogue, for scripts and other programs:
// `zel --report FILE` and `zel --csv OUT FILE`. Each returns the exit
// status: 0 done, 1 the file could not be read (the reader's message went
// to `err`).
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace zel {

// The parameter listing of both channels and the cycle summary (the file's
// own, or the table built from its cycles), in UTF-8.
int report_command(const std::string& results_name, std::ostream& out, std::ostream& err);

// Every reading as CSV into the file `out_name`; "-" is `out`.
int csv_command(const std::string& results_name, const std::string& out_name, std::ostream& out,
                std::ostream& err);

// What `write` produces, into the file `out_name` ("-" is `out`): a file
// is written under OUT.part and takes its name when whole; a device or a
// pipe takes it as it comes; never one of the `inputs`. 0, or 1 with the
// reason on `err`.
int export_to(const std::string& out_name, std::ostream& out, std::ostream& err,
              const std::vector<std::string>& inputs,
              const std::function<void(std::ostream&)>& write);

struct ResultsData;

// For these commands: opens the named file (a .ZEL file when the name has
// no extension), or says on `err` that it does not exist.
bool open_results_for_script(ResultsData& r, const std::string& name, std::ostream& err);
// The exit status after a reading step that did not go on: 1, with the
// corrupt-file message on `err` where the step printed none.
int script_read_failed(int rc, std::ostream& err);
// Why a file could not be read, on one line, for a command over many: what
// the step printed, or the corrupt-file message.
std::string read_failure(int rc, const std::string& printed);

}  // namespace zel
