// What the printer and PCX tests share: the settings as ZEL.INI holds them.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "settings/settings.h"

namespace zel::test {

// Writes the record to ZEL.INI in the current folder; the file's text.
inline std::string ini_text(Settings& s) {
  s.changed = true;
  write_settings(s);
  std::stringstream text;
  text << std::ifstream("ZEL.INI").rdbuf();
  return text.str();
}

inline bool holds_line(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

}  // namespace zel::test
