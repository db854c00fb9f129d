// File-name prompts: a typed name gets the default extension, and a name
// with wildcards lists the matching files and asks again.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace zel {

// The normal files matching a pattern, six to a row; nothing when none match.
void list_directory(const std::string& pattern, std::ostream& out);

// Asks until the answer names one file (no wildcards). `name` starting with
// "<>" allows an empty answer. Empty default_ext, program_dir or suggested
// mean none; "**" lists the program directory too. 0: `name` holds the file
// name. -1: Esc or a template error.
int ask_file_name(std::string& name, std::string_view prompt, std::string_view default_ext,
                  std::ostream& out, std::string_view program_dir = {},
                  std::string_view suggested = {});

}  // namespace zel
