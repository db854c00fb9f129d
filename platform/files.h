// Files and devices: what DOS gave the original, on Linux. Paths use '/';
// names are kept whole and never lower-cased before they are opened. A
// named file that does not exist under its exact name is found through a
// unique case-insensitive match in the same folder (DOS-era files arrive as
// ZEL.CAL or zel.cal). The DOS device names map to Linux ones.
#pragma once

#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zel {

// The program directory, with a final '/': where the example profiles are
// listed by "**" and where ZEL.INI, ZEL.CAL and profiles are looked for
// after the working folder. In a build tree it is the executable's folder
// (the files are copied beside it); a program installed as PREFIX/bin/zel
// uses PREFIX/share/zel/ when that folder exists.
const std::string& program_directory();
// True for an installed program's share/zel/: it is read, never written.
bool program_directory_installed();
// Tests, and the entry (which passes the folder found from the executable).
void set_program_directory(const std::string& dir, bool installed = false);
void locate_program_directory();
std::string executable_directory();                  // from /proc/self/exe
// The installed data folder beside an executable folder (".../bin/"), or
// empty when that is no installed program's folder.
std::string installed_data_directory(const std::string& executable_dir);
std::string current_directory();

// A path in its parts, as DOS fnsplit gave them: dir keeps its final '/',
// ext keeps its leading '.' (the last dot of the file-name part).
struct PathParts {
  std::string dir;
  std::string base;
  std::string ext;
};
PathParts split_path(const std::string& path);
std::string file_name_part(const std::string& path);  // base + ext

bool has_wildcards(const std::string& s);
// DOS wildcards over the whole name, dot included, without regard to case.
bool wildcard_match(const std::string& pattern, const std::string& name);
// Normal files (not folders) matching a pattern whose wildcards stand in its
// file-name part. Returns the file names without their folder, sorted.
std::vector<std::string> find_files(const std::string& pattern);

bool file_exists(const std::string& path);  // a normal file
// The path to open for a named file: the exact name when it exists, else
// the one file of that folder whose name matches it without regard to case,
// else the name as given.
std::string resolve_existing(const std::string& path);
// Opens for reading with the case fallback; false when it cannot be opened.
bool open_input(const std::string& path, std::ifstream& in);

bool remove_file(const std::string& path);
bool rename_file(const std::string& from, const std::string& to);
// Free bytes on the file system holding path.
std::optional<std::uint64_t> free_disk_space(const std::string& path);
// The mount point of the file system holding path (the file itself or,
// while it does not exist, its nearest folder); empty when none is found.
std::string mount_point(const std::string& path);

// "Open without replacing an existing file".
enum class CreateStatus { Created, Exists, Failed };
CreateStatus create_new_file(const std::string& path, std::ofstream& out);

// The backup of a rewritten file: its folder, its file-name part up to the
// first '.', and ".BAK" (so ./ZEL.INI and dotted folders work).
std::string backup_name(const std::string& path);
// What a rewrite could not do, and the system's reason (errno).
struct RewriteFailure {
  enum class Step { Open, Write, Replace };
  Step step = Step::Open;
  int error = 0;
};
// Writes `content` to a temporary file beside path; only when that is
// complete does the old file (if `keep_backup`) become the backup and the new
// one take its name. On failure the old file stays where it was, and
// `failure` (when given) says which step failed.
bool rewrite_file(const std::string& path, const std::string& content, bool keep_backup,
                  RewriteFailure* failure = nullptr);

// Reads a line of at most max_chars characters, as fgets with a buffer of
// max_chars + 1 would: a longer line comes in pieces (a line of exactly
// max_chars is whole). The line end and the '\r' of a CR LF are dropped, as
// is a Ctrl-Z at the end of the file. `ended` tells whether the piece
// reached its line end. False at the end of the file.
bool read_line(std::istream& in, std::string& line, std::size_t max_chars,
               bool* ended = nullptr);

// --- devices --------------------------------------------------------------

enum class DeviceKind { File, Null, Console, Printer, Serial };
struct DeviceName {
  DeviceKind kind = DeviceKind::File;
  std::string path;  // the Linux device or the file; empty for Null and Console
};
// "nul", "con", "prn", "lpt1", "lpt2", "aux", "com1".."com4", in any case,
// with an optional ':'; anything else is a file.
DeviceName classify_device(const std::string& name);

// An output stream for a name the user typed: a file (created or
// truncated, or appended to), the console screen, a sink that is never a
// file, or a printer or serial device whose lines end in CR LF. nullptr when
// it cannot be opened, or is neither a file, a character device nor a pipe
// (a disk, a folder: nothing is written there).
std::unique_ptr<std::ostream> open_output(const std::string& name, bool append = false);

}  // namespace zel
