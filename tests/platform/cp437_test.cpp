#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"

namespace zel {
namespace {

TEST(Cp437Test, Utf8TextShownInCp437) {
  struct Case {
    std::string utf8, cp437;
  } cases[] = {
      {"plain ASCII, /tmp/a.bap", "plain ASCII, /tmp/a.bap"},
      {"m\xc3\xbcller 5\xc2\xb0" "C \xce\xa9", "m\x81ller 5\xf8" "C \xea"},
      {"\xe2\x94\x80\xe2\x96\x88", "\xc4\xdb"},           // box line, full block
      {"\xe2\x82\xac \xf0\x9f\x98\x80", "? ?"},           // euro, emoji: no CP437 code
      {"a\xc3" "b\xff" "c\x80", "a?b?c?"},                // broken and stray bytes
      {"\xe2\x94", "?"},                                  // cut off at the end
      {"\xc0\xaf\xed\xa0\x80", "???"},                    // overlong, a surrogate
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_to_cp437(c.utf8), c.cp437) << testing::PrintToString(c.utf8);
    // What CP437 has comes back the same.
    if (c.cp437.find('?') == std::string::npos) {
      EXPECT_EQ(cp437_to_utf8(c.cp437), c.utf8);
    }
  }
  EXPECT_EQ(utf8_to_cp437("\xe2\x82\xac", '_'), "_");
}

TEST(Cp437Test, TitlesFromTheCommandLine) {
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
