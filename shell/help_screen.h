// The main menu's help page, and the maker's name the banner credits.
#pragma once

namespace zel {

// At most 24 characters.
inline constexpr const char* MAKER_NAME = "Veltrix Battery Lab";

void help_screen();

}  // namespace zel
