// The .bap file of a battery profile: a title line, then key=value lines in
// three sections. The reader takes what it knows and leaves every other
// field at its default; a value that does not convert or does not fit its
// field leaves the field as it was.
#pragma once

#include <string>

#include "profile/profile_holder.h"

namespace zel {

// The file as the writer lays it out.
std::string profile_text(const BatteryProfile& profile);

// 0: read. -1: found neither under the name nor in the program directory
// (message shown, pending pause, the profile keeps what it had). A delta
// peak voltage too high for the cell type, or implausible inflection data,
// ends the program with status 1.
int read_profile(ProfileHolder& holder, const std::string& name);

// 0: written, `changed` cleared. 1: not written, because the user would not
// overwrite another profile or the file could not be written (message
// shown, `file_name` emptied, pending pause); the old file is kept either
// way, and a replaced one becomes the .BAK file.
int write_profile(ProfileHolder& holder, const std::string& path);

}  // namespace zel
