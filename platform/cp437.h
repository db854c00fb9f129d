// Code page 437, the PC's character set. Files keep CP437 bytes (the ohm
// sign 234, the degree sign 248, the box characters); only the screen shows
// them as Unicode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zel {

char32_t cp437_to_unicode(std::uint8_t code);
// The CP437 code of a Unicode character, or -1 when it has none.
int unicode_to_cp437(char32_t c);
void append_utf8(std::string& out, char32_t c);
// Bytes below 128 pass unchanged (controls included).
std::string cp437_to_utf8(std::string_view bytes);
// UTF-8 text in CP437: '?' for a character it has not and for bytes that
// are no UTF-8.
std::string utf8_to_cp437(std::string_view text);

}  // namespace zel
