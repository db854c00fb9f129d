/*
 * Checks keyboard entry: a template decides which characters each position takes, and flags and
 * presets change how the line is edited. The typed number readers are tested for their result code
 * and for what they leave in the target, and the single-key readers for their echo and a one-key
 * push-back. Tests queue their keys first and then call the reader, which takes them from the
 * shared queue; the echo is read back from row 1. Tables of cases wipe the screen or check for
 * leftover keys where one case could disturb the next.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ui/console_helpers.h"
#include "ui/field_entry.h"
#include "support/test_platform.h"

namespace zel {
namespace {

class FieldEntryTest : public test::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    clear_screen(ClearMode::DropPause);
    // A pushed-back key is handed out before typed ones, so one left by an earlier test would be
    // taken as the first key here.
    forget_pushed_key();
  }
  void type_chars(const std::string& chars) {
    // Adds the characters directly, because in a script for type() blanks separate the keys and
    // signs such as '<' and the quotation mark have a meaning of their own. The unsigned type
    // keeps bytes above 0x7F from turning negative.
    for (unsigned char c : chars) keys().add(key_for_char(c), clock().now());
  }
};

struct EditCase {
  // A letter between exclamation marks switches a flag, and the same flag again switches it off:
  // "!R!#!R!####" makes only the first of five digits compulsory. Quoted text is a literal, "<xy>"
  // takes only the characters listed and "[abc]" any but those. Blanks between the positions are
  // skipped, as in "LLL UUU".
  const char* tmpl;
  const char* preset;
  const char* keys;
  // 0 for an entry ended with Enter, 1 for Esc, 2 for a faulty template.
  int expect;
  const char* result;
  const char* echo;  // row 1 afterwards; nullptr: not checked
};

TEST_F(FieldEntryTest, TemplatesFlagsPresetsAndBackspace) {
  // In "'('###')'###" the keys 1234 show "(123)4". The first Backspace erases the 4, the second
  // steps over the bracket and erases the 3, and 9 takes its place: "(129)" is shown and 129
  // stored. The preset 640 becomes 645 after Backspace and 5, but just 5 if that key comes first.
  // A template error is reported only when the editor reaches it: "Z" fails on the key 'a', yet
  // Enter alone still ends the entry with 0.
  const EditCase cases[] = {
      // Positions, rejected characters and the end of the template.
      {"###", "", "12a3 <Enter>", 0, "123", "123"},
      {"###", "", "1234 <Enter>", 0, "123", "123"},
      // A compulsory first position; Backspace re-arms it.
      {"!R!#!R!####", "", "<Enter> 5 <Enter>", 0, "5", "5"},
      {"!R!#!R!####", "", "5 <Backspace> <Enter> 7 <Enter>", 0, "7", "7"},
      {"!R!#!R!####", "", "123456 <Enter>", 0, "12345", "12345"},
      // Enter is always taken once the template is used up.
      {"!R!##", "", "12 <Enter>", 0, "12", "12"},
      // Literals are echoed, stored only with C on; Backspace passes them.
      {"'('###')'###", "", "123456 <Enter>", 0, "123456", "(123)456"},
      {"!C!'('###')'###", "", "123456 <Enter>", 0, "(123)456", "(123)456"},
      {"'('###')'###", "", "1234 <Backspace> <Backspace> 9 <Enter>", 0, "129", "(129)"},
      {"!C!'('###')'###", "", "1234 <Backspace> <Backspace> 9 <Enter>", 0, "(129)", "(129)"},
      // A stored literal before the first position cannot be erased.
      {"!C!'(' ###", "", "1 <Backspace> <Backspace> 2 <Enter>", 0, "(2", "(2"},
      {"\"ab\"#", "", "<Backspace> 1 <Enter>", 0, "1", "ab1"},
      // Esc, and Esc switched off.
      {"###", "", "12 <Esc>", 1, "", nullptr},
      {"!E!###", "", "1 <Esc> 2 <Enter>", 0, "12", "12"},
      // Case flags and letters.
      {"!U!***", "", "aB1 <Enter>", 0, "AB1", "AB1"},
      {"!L!***", "", "AbC <Enter>", 0, "abc", "abc"},
      {"!M!**********", "", "ab-cD.eF_g <Enter>", 0, "Ab-Cd.Ef_G", "Ab-Cd.Ef_G"},
      {"MMMMMMMMMM", "", "\"jOHN smIth\" <Enter>", 0, "John Smith", "John Smith"},
      {"LLL UUU", "", "AbCdEf <Enter>", 0, "abcDEF", "abcDEF"},
      // Hidden echo.
      {"!P!###", "", "123 <Enter>", 0, "123", ""},
      {"PPP", "", "a1b <Enter>", 0, "a1b", ""},
      // Sets, and Backspace over a set.
      {"<xy><xy>", "", "zxay <Backspace> x <Enter>", 0, "xx", "xx"},
      {"[abc][abc]", "", "abd e <Enter>", 0, "de", "de"},
      // Presets: Enter keeps, Backspace edits from the end, a key replaces.
      {"!R!#!R!####", "640", "<Enter>", 0, "640", "640"},
      {"!R!#!R!####", "640", "<Backspace> 5 <Enter>", 0, "645", "645"},
      {"!R!#!R!####", "640", "5 <Enter>", 0, "5", "5"},
      {"!R!#!R!####", "640", "<F1> <Up> <Enter>", 0, "640", "640"},
      {"!R!#!R!####", "640", "<Esc>", 1, "", nullptr},
      {"###", "12345", "<Enter>", 0, "123", "123"},
      // Template errors.
      {"!Q!###", "", "", 2, "", nullptr},
      {"'abc###", "", "", 2, "", nullptr},
      {"#!R", "", "1", 2, "", nullptr},
      {"Z", "", "a", 2, "", nullptr},
      {"<ab", "", "a", 2, "", nullptr},
      {"Z", "", "<Enter>", 0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tmpl) + " / " + c.preset + " / " + c.keys);
    clear_screen(ClearMode::Wipe);
    type(c.keys);
    // Esc and template errors have to empty the result, so it starts out with text that would show
    // if it were left untouched.
    std::string result = "junk";
    EXPECT_EQ(edit_field(result, c.tmpl, c.preset), c.expect);
    EXPECT_EQ(result, c.result);
    if (c.echo) {
      EXPECT_EQ(row(1), c.echo);
    }
    // Leftover keys would be read by the next case, so they are reported here and then drained.
    EXPECT_EQ(keys().keys_left(), 0u);
    while (keys().keys_left() > 0) get_key();
  }
}

TEST_F(FieldEntryTest, CharacterClasses) {
  struct Case {
    char letter;
    // Each character is tried alone in a template of one position, so a failure points to a single
    // character of a single class.
    std::string accepted, rejected;
  } cases[] = {
      {'#', "0159", "a-. "},
      {'%', "09 ", "a-"},
      {'*', " ~aZ\x81\xea\xf8\xff", "\x7f\x01"},  // CP437 u umlaut, ohm, degree, NBSP
      {'8', "09.", "-+a"},
      {'9', "09+-.", "ae "},
      {'A', "aZ ", "1-"},
      {'D', "09-/", ". a"},
      {'F', "a1./-_~\x81", "*?;,=+<>|\\[]\" \x01"},
      {'W', "a1./*?", ";,=+<>|\\[]\" "},
      {'H', "09afAF", "gG "},
      {'I', "09-", "+. "},
      {'X', "az09 ", "-."},
      {'T', "09 ()-", "a+"},
      {'Y', "YyNn", "xX1"},
      {'?', "a \x01\xe9", ""},
  };
  for (const auto& c : cases) {
    for (char ch : c.accepted) {
      SCOPED_TRACE(std::string("accepts ") + c.letter + " " + ch);
      type_chars(std::string(1, ch));
      // Filling the last position does not end the entry; Enter is still needed.
      keys().add(keys::ENTER, clock().now());
      std::string result;
      EXPECT_EQ(edit_field(result, std::string(1, c.letter)), 0);
      EXPECT_EQ(result, std::string(1, ch));
    }
    for (char ch : c.rejected) {
      SCOPED_TRACE(std::string("rejects ") + c.letter + " " + ch);
      type_chars(std::string(1, ch));
      keys().add(keys::ENTER, clock().now());
      std::string result;
      EXPECT_EQ(edit_field(result, std::string(1, c.letter)), 0);
      // A refused character is dropped without an error. The position is not compulsory, so Enter
      // then ends an empty entry with 0.
      EXPECT_EQ(result, "");
    }
  }
}

TEST_F(FieldEntryTest, TypedEntryConvertsOnlyWhatFits) {
  // Each operation reports its result code and the target afterwards; the
  // target starts at 99 so that "unchanged" shows.
  using Run = std::function<int(double&)>;
  // These adapters give readers of different types one signature, so that a single table can hold
  // them. Each fills a local target and copies it to a double, which holds any 32-bit integer
  // exactly. The reader is captured by value because the returned function outlives the adapter's
  // parameter.
  auto u16 = [](int (*f)(std::uint16_t&)) {
    return Run([f](double& v) { std::uint16_t t = 99; int r = f(t); v = t; return r; });
  };
  auto i16 = [](int (*f)(std::int16_t&)) {
    return Run([f](double& v) { std::int16_t t = 99; int r = f(t); v = t; return r; });
  };
  auto i32 = [](int (*f)(std::int32_t&)) {
    return Run([f](double& v) { std::int32_t t = 99; int r = f(t); v = t; return r; });
  };
  auto u32 = [](int (*f)(std::uint32_t&)) {
    return Run([f](double& v) { std::uint32_t t = 99; int r = f(t); v = t; return r; });
  };
  auto flt = [](int (*f)(float&)) {
    return Run([f](double& v) { float t = 99; int r = f(t); v = t; return r; });
  };
  struct Case {
    const char* what;
    Run run;
    const char* keys;
    // The code tells only how the entry ended. 70000 does not fit 16 bits, yet it gives 0 and
    // leaves the target at 99, so a caller cannot tell a rejected number by the code.
    int expect;
    // What a stray sign does depends on the reader. For an int "5-3" the minus is taken in and the
    // conversion stops there, giving 5. For a float "5-2" the minus is refused while typing,
    // giving 52. A sixth digit for an unsigned is refused as well, so 123456 becomes 12345.
    double value;
  } cases[] = {
      {"unsigned", u16(enter_unsigned), "65535 <Enter>", 0, 65535},
      {"unsigned too large", u16(enter_unsigned), "70000 <Enter>", 0, 99},
      {"unsigned six digits", u16(enter_unsigned), "123456 <Enter>", 0, 12345},
      {"unsigned Esc", u16(enter_unsigned), "12 <Esc>", 1, 99},
      {"int", i16(enter_int), "-9999 <Enter>", 0, -9999},
      {"int too large", i16(enter_int), "32768 <Enter>", 0, 99},
      {"int lone minus", i16(enter_int), "- <Enter>", 0, 99},
      {"int stops at a minus", i16(enter_int), "5-3 <Enter>", 0, 5},
      {"long", i32(enter_long), "-123456789 <Enter>", 0, -123456789},
      {"long too large", i32(enter_long), "2147483648 <Enter>", 0, 99},
      {"ulong", u32(enter_ulong), "4294967295 <Enter>", 0, 4294967295.0},
      {"ulong too large", u32(enter_ulong), "4294967296 <Enter>", 0, 99},
      {"float", flt(enter_float), "-1.5 <Enter>", 0, -1.5},
      {"float point first", flt(enter_float), ".5 <Enter>", 0, 0.5},
      {"float two points", flt(enter_float), "1.2.3 <Enter>", 0, 99},
      {"float minus later", flt(enter_float), "5-2 <Enter>", 0, 52},
      {"float lone point", flt(enter_float), ". <Enter>", 0, 99},
      {"positive float", flt(enter_positive_float), "-2.25 <Enter>", 0, 2.25},
      {"hex", u16(enter_hex), "3f8 <Enter>", 0, 1016},
      {"hex upper", u16(enter_hex), "3F8 <Enter>", 0, 1016},
      {"unsigned default", Run([](double& v) { std::uint16_t t = 99; int r = enter_unsigned_default(t, 640); v = t; return r; }), "<Enter>", 0, 640},
      {"int default", Run([](double& v) { std::int16_t t = 99; int r = enter_int_default(t, -12); v = t; return r; }), "<Enter>", 0, -12},
      {"long default", Run([](double& v) { std::int32_t t = 99; int r = enter_long_default(t, 123456); v = t; return r; }), "<Backspace> 7 <Enter>", 0, 123457},
      {"ulong default", Run([](double& v) { std::uint32_t t = 99; int r = enter_ulong_default(t, 7); v = t; return r; }), "<Enter>", 0, 7},
      {"float default", Run([](double& v) { float t = 99; int r = enter_float_default(t, 2.5f, 2); v = t; return r; }), "<Backspace> 1 <Enter>", 0, 2.51},
      {"positive float default", Run([](double& v) { float t = 99; int r = enter_positive_float_default(t, 0.125f, 3); v = t; return r; }), "<Enter>", 0, 0.125},
      {"hex default", Run([](double& v) { std::uint16_t t = 99; int r = enter_hex_default(t, 0x3f8); v = t; return r; }), "<Enter>", 0, 1016},
      {"default replaced", Run([](double& v) { std::uint16_t t = 99; int r = enter_unsigned_default(t, 640); v = t; return r; }), "5 <Enter>", 0, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clear_screen(ClearMode::Wipe);
    type(c.keys);
    double value = 0;
    EXPECT_EQ(c.run(value), c.expect);
    // The allowance grows with the value because a float cannot hold 2.51 exactly; there it is
    // about 0.0000035.
    EXPECT_NEAR(value, c.value, 1e-6 * (1 + std::abs(c.value)));
    EXPECT_EQ(keys().keys_left(), 0u);
  }
}

TEST_F(FieldEntryTest, DefaultsAreShownAsTheirPreset) {
  type("<Enter>");
  float f = 0;
  // The last argument is the number of decimals in the preset, so 2.5 is shown as 2.50 and
  // Backspace would erase the final 0.
  enter_float_default(f, 2.5f, 2);
  EXPECT_EQ(row(1), "2.50");
  clear_screen(ClearMode::Wipe);
  type("<Enter>");
  std::uint16_t h = 0;
  enter_hex_default(h, 0x3F8);
  // The preset is in lower case and without a prefix, although entry takes both cases.
  EXPECT_EQ(row(1), "3f8");
}

TEST_F(FieldEntryTest, OneKeyPushBack) {
  EXPECT_EQ(push_key(key_for_char('a')), key_for_char('a'));
  // There is room for one key only: the second is refused with -1 and the first stays in place.
  EXPECT_EQ(push_key(key_for_char('b')), -1);
  type("c");
  // The pushed-back key comes before the typed one and is used up by this read.
  EXPECT_EQ(next_key(), key_for_char('a'));
  EXPECT_EQ(next_key(), key_for_char('c'));
}

TEST_F(FieldEntryTest, MenuKeysSkipExtendedKeysAndEchoAllButEsc) {
  type("<F1> <Down> x <Esc>");
  EXPECT_EQ(read_menu_key(), 'x');
  // Esc comes back as 27 but leaves nothing on the screen, so row 1 still holds only the 'x'.
  EXPECT_EQ(read_menu_key(), 27);
  EXPECT_EQ(row(1), "x");
  // A pushed-back key comes first.
  push_key(key_for_char('q'));
  // The menu reader takes from the same push-back slot as next_key().
  EXPECT_EQ(read_menu_key(), 'q');
}

}  // namespace
}  // namespace zel
