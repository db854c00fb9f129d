#include "ui/file_names.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "platform/console.h"
#include "platform/files.h"
#include "ui/field_entry.h"

namespace zel {

namespace {

constexpr std::size_t NAME_CHARS = 80;
constexpr int LISTING_COLUMNS = 6;
constexpr int LISTING_STEP = 13;

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool same_directory(const std::string& a, const std::string& b) {
  std::error_code ec;
  bool same = std::filesystem::equivalent(a, b, ec);
  return ec ? a == b : same;
}

// Moves to a screen column of the current row; on a file, blanks do it.
// A long name is never overwritten: at least one blank follows it.
void move_to_column(std::ostream& out, int column, int& file_column) {
  if (ConsoleBuf* c = console_of(out)) {
    if (c->where_x() < column)
      out << set_xy(column, c->where_y());
    else if (c->where_x() > 1)
      out << ' ';
    return;
  }
  if (file_column >= column && file_column > 1) {
    out << ' ';
    ++file_column;
  }
  for (; file_column < column; ++file_column) out << ' ';
}

}  // namespace

void list_directory(const std::string& pattern, std::ostream& out) {
  std::vector<std::string> names = find_files(pattern);
  if (names.empty()) return;
  out << "\nDirectory for path: ";
  if (pattern.find('/') != std::string::npos)
    out << pattern;
  else
    out << current_directory().substr(0, NAME_CHARS);
  out << '\n';
  int file_column = 1;
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (k > 0 && k % LISTING_COLUMNS == 0) {
      out << '\n';
      file_column = 1;
    }
    move_to_column(out, static_cast<int>(k % LISTING_COLUMNS) * LISTING_STEP + 2, file_column);
    out << names[k];
    file_column += static_cast<int>(names[k].size());
  }
  out << '\n';
}

int ask_file_name(std::string& name, std::string_view prompt, std::string_view default_ext,
                  std::ostream& out, std::string_view program_dir, std::string_view suggested) {
  bool empty_allowed = name.rfind("<>", 0) == 0;
  std::string tmpl = empty_allowed ? "W" : "!R!W!R!";
  tmpl.append(NAME_CHARS - 1, 'W');
  bool first_pass = true;
  for (;;) {
    out << prompt << std::flush;
    if (edit_field(name, tmpl, first_pass ? suggested : std::string_view()) != 0) return -1;
    first_pass = false;
    out << '\n';
    if (!default_ext.empty()) {
      PathParts parts = split_path(name);
      // An extension that differs only in case is the default one, as typed.
      if (!same_ignoring_case(parts.ext, default_ext)) {
        if (!parts.ext.empty()) out << "  File extension ignored.\n";
        name = parts.dir + parts.base + std::string(default_ext);
      }
    }
    if (!has_wildcards(name)) return 0;
    if (ConsoleBuf* c = console_of(out))
      c->clear_window();
    else
      con().clrscr();
    list_directory(name, out);
    if (!program_dir.empty() && name.rfind("**", 0) == 0) {
      std::string dir(program_dir);
      std::string bare = dir.size() > 1 && dir.back() == '/' ? dir.substr(0, dir.size() - 1) : dir;
      if (!same_directory(bare, current_directory())) list_directory(dir + name, out);
    }
  }
}

}  // namespace zel
