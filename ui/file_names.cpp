#include "ui/file_names.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "ui/console_helpers.h"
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
  // What the system names in UTF-8 is shown in the screen's CP437.
  out << "\nDirectory for path: ";
  if (pattern.find('/') != std::string::npos)
    out << utf8_to_cp437(pattern);
  else
    out << utf8_to_cp437(current_directory()).substr(0, NAME_CHARS);
  out << '\n';
  int file_column = 1;
  int slot = 0;  // where the next name goes in its row
  for (const std::string& name : names) {
    const std::string shown = utf8_to_cp437(name);
    // A name too long for its column gets a row of its own, never split.
    const bool wide = shown.size() > static_cast<std::size_t>(LISTING_STEP - 1);
    if (slot == LISTING_COLUMNS || (wide && slot > 0)) {
      out << '\n';
      file_column = 1;
      slot = 0;
    }
    const bool whole_row = shown.size() >= static_cast<std::size_t>(SCREEN_COLS);
    move_to_column(out, whole_row ? 1 : slot * LISTING_STEP + 2, file_column);
    out << shown;
    file_column += static_cast<int>(shown.size());
    slot = wide ? LISTING_COLUMNS : slot + 1;
  }
  out << '\n';
}

int ask_file_name(std::string& name, std::string_view prompt, std::string_view default_ext,
                  std::ostream& out, std::string_view program_dir, std::string_view suggested) {
  bool empty_allowed = name.rfind("<>", 0) == 0;
  std::string tmpl = empty_allowed ? "W" : "!R!W!R!";
  tmpl.append(NAME_CHARS - 1, 'W');
  // Names are typed in CP437, as every answer is, and go to the system in
  // UTF-8; a suggestion taken as offered stays exactly as it was.
  const std::string preset = utf8_to_cp437(suggested);
  bool first_pass = true;
  for (;;) {
    out << prompt << std::flush;
    std::string typed;
    if (edit_field(typed, tmpl, first_pass ? std::string_view(preset) : std::string_view()) != 0) {
      name.clear();
      return -1;
    }
    name = first_pass && !suggested.empty() && typed == preset ? std::string(suggested)
                                                                 : cp437_to_utf8(typed);
    first_pass = false;
    bool ignored = false;
    out << '\n';
    if (!default_ext.empty()) {
      PathParts parts = split_path(name);
      // An extension that differs only in case is the default one, as typed.
      if (!same_ignoring_case(parts.ext, default_ext)) {
        if (!parts.ext.empty()) {
          out << "  File extension ignored.\n";
          ignored = true;
        }
        name = parts.dir + parts.base + std::string(default_ext);
      }
    }
    if (!has_wildcards(name)) {
      // The next page waits until the change has been read.
      if (ignored) hit_any_key(PauseMode::Arm);
      return 0;
    }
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
