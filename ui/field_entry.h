// Typed input: the templated line editor, the typed-entry operations built
// on it, the menu key reader and a one-key push-back.
//
// A template says, position by position, what may be typed:
//   #  digit            %  digit or blank     *  printable (32..126, 128..255)
//   8  digit or .       9  digit + - .        ?  any character
//   A  letter or blank  L  ... stored lower   M  ... mixed case   U  ... upper
//   D  digit - /        H  hex digit          I  digit or -
//   P  letter, digit or blank, echoed as a blank
//   X  letter, digit or blank                 T  digit blank ( ) -
//   Y  Y y N n
//   F  file-name character, no wildcards: not one of  * ? ; , = + < > | \ [ ] " blank
//   W  file-name character: not one of  ; , = + < > | \ [ ] " blank
//   <abc>  one of the listed characters      [abc]  any character but those
//   'text' or "text"  literal, echoed; stored only while flag C is on
//   !flags!  toggles flags: C store literals, E Esc allowed (on), L lower,
//            M mixed case, P hidden echo, R Enter allowed (on), U upper
//   blank  ignored
// Letters and digits are ASCII only. "!R!#!R!###" makes the first position
// compulsory. The result never holds more characters than the template has
// positions (plus the literals stored with C on).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/keyboard.h"

namespace zel {

// Stores a key to be read again; k, or -1 when a key is already pushed back.
int push_key(Key k);
// The pushed-back key, else the next key from the keyboard.
Key next_key();
// Drops a pushed-back key (program start, tests).
void forget_pushed_key();

// The next key that is not an extended key, echoed unless it is Esc; its
// character code.
int read_menu_key();

// 0: Enter, `result` holds the answer. 1: Esc, result empty. 2: template
// error, result empty. An empty preset means none.
int edit_field(std::string& result, std::string_view tmpl, std::string_view preset = {});

// Typed entry: the result of edit_field; the target changes only when the
// answer converts and fits it.
// After one of them: whether its answer went into the target. False for a
// number too big for its field (or one that does not convert, or Esc);
// such a prompt says so and asks again.
bool entry_fitted();
int enter_unsigned(std::uint16_t& target);
int enter_unsigned_default(std::uint16_t& target, std::uint16_t suggested);
int enter_int(std::int16_t& target);
int enter_int_default(std::int16_t& target, std::int16_t suggested);
int enter_long(std::int32_t& target);
int enter_long_default(std::int32_t& target, std::int32_t suggested);
int enter_ulong(std::uint32_t& target);
int enter_ulong_default(std::uint32_t& target, std::uint32_t suggested);
int enter_float(float& target);
int enter_float_default(float& target, float suggested, int precision);
int enter_positive_float(float& target);
int enter_positive_float_default(float& target, float suggested, int precision);
int enter_hex(std::uint16_t& target);
int enter_hex_default(std::uint16_t& target, std::uint16_t suggested);

}  // namespace zel
