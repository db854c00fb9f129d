#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

TEST(Cp437, FromUtf8) {
  struct Case {
    std::string utf8;
    std::string cp437;
  } cases[] = {
      {"June packs", "June packs"},
      {"Gr\xC3\xB6\xC3\x9F" "e", "Gr\x94\xE1" "e"},          // ö ß
      {"20\xC2\xB0" "C, 5\xE2\x84\xA6", "20\xF8" "C, 5\xEA"},  // ° and the ohm sign
      {"\xE2\x95\x94\xE2\x95\x90", "\xC9\xCD"},               // box lines
      {"\xE2\x82\xAC 1", "? 1"},                                // € has no code
      {"\xF0\x9F\x94\x8B", "?"},                                // nor has an emoji
      {"a\xC3", "a?"},                                          // cut short
      {"\x80z", "?z"},                                          // a lone continuation byte
      {"\xC3(", "?("},
      {"tab\there", "tab\there"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_to_cp437(c.utf8), c.cp437) << c.utf8;
  // And back again.
  EXPECT_EQ(cp437_to_utf8(utf8_to_cp437("Gr\xC3\xB6\xC3\x9F" "e 5\xCE\xA9")), "Gr\xC3\xB6\xC3\x9F" "e 5\xCE\xA9");
}

}  // namespace
}  // namespace zel
