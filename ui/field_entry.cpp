/*
 * Reads a line of input character by character against a template. edit_field runs on the elements
 * from tokenize: it passes over flag groups and literals to the next input position, takes a
 * character from queued backspaces, the preset, a held key or the keyboard, and stores it if the
 * element's test accepts it. The typed entries call edit_field with a fixed template, some with a
 * suggested value as preset, and convert the text. Two variables outlive a call: the pushed-back
 * key and the last typed entry's outcome, which the next entry resets.
 */
#include "ui/field_entry.h"

#include <algorithm>
#include <charconv>
#include <iostream>
#include <optional>
#include <vector>

#include "ui/text_scanner.h"

namespace zel {

namespace {

constexpr int ENTER = 13, ESC = 27, BACKSPACE = 8;

Key pushed_key = 0;
// Whether the last typed entry's answer went into its target.
bool last_entry_fitted = true;

// --- characters -------------------------------------------------------------

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_upper(int c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(int c) { return c >= 'a' && c <= 'z'; }
bool is_letter(int c) { return is_upper(c) || is_lower(c); }
bool is_hex(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_control(int c) { return c < 32 || c == 127; }
int to_lower(int c) { return is_upper(c) ? c + 32 : c; }
int to_upper(int c) { return is_lower(c) ? c - 32 : c; }
// Codes arrive as 0 to 255 and the sets hold char, so the cast makes a CP437 code above 127 match
// its own byte.
bool listed(std::string_view set, int c) { return set.find(static_cast<char>(c)) != set.npos; }

// File-name characters: '/' is a separator here, '\' is not.
constexpr std::string_view NOT_IN_NAME = "*?;,=+<>|\\[]\" ";
constexpr std::string_view NOT_IN_PATTERN = ";,=+<>|\\[]\" ";

int mixed_case(int c, const std::string& before) {
  // A letter is a capital at the start and after a blank or one of , - . / _ and small elsewhere:
  // "new york" becomes "New York".
  if (before.empty() || listed(" ,-./_", static_cast<unsigned char>(before.back())))
    return to_upper(c);
  return to_lower(c);
}

// --- templates --------------------------------------------------------------

struct Token {
  enum Kind { Blank, Flags, Literal, Letter, SetIn, SetOut, OpenSet, Broken } kind;
  // The text points into the template, so the template has to outlive the tokens.
  std::string_view text;  // the flag letters, literal, set members, or the letter
  bool input() const { return kind == Letter || kind == SetIn || kind == SetOut || kind == OpenSet; }
};

// The whole template in elements. A Broken element (an unclosed quote or
// flag group, or a bad flag letter) is an error when the scan reaches it; an
// OpenSet (no closing bracket) when a character is tested against it.
std::vector<Token> tokenize(std::string_view t) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < t.size()) {
    char c = t[i];
    if (c == ' ') {
      tokens.push_back({Token::Blank, t.substr(i, 1)});
      ++i;
    } else if (c == '!' || c == '\'' || c == '"') {
      std::size_t close = t.find(c, i + 1);
      if (close == t.npos) {
        tokens.push_back({Token::Broken, {}});
        break;
      }
      std::string_view inner = t.substr(i + 1, close - i - 1);
      if (c == '!' && inner.find_first_not_of("CELMPRU") != inner.npos) {
        tokens.push_back({Token::Broken, {}});
        break;
      }
      tokens.push_back({c == '!' ? Token::Flags : Token::Literal, inner});
      i = close + 1;
    } else if (c == '<' || c == '[') {
      std::size_t close = t.find(c == '<' ? '>' : ']', i + 1);
      if (close == t.npos) {
        tokens.push_back({Token::OpenSet, t.substr(i + 1)});
        break;
      }
      tokens.push_back({c == '<' ? Token::SetIn : Token::SetOut, t.substr(i + 1, close - i - 1)});
      i = close + 1;
    } else {
      // Any other character becomes a Letter unchecked; one that test_letter does not know is an
      // error only once a character is tested at its position.
      tokens.push_back({Token::Letter, t.substr(i, 1)});
      ++i;
    }
  }
  return tokens;
}

struct Flags {
  bool C = false, E = true, L = false, M = false, P = false, R = true, U = false;
  // Toggling the same letters twice restores the flags, which is how Backspace in edit_field
  // undoes a group it goes back over.
  void toggle(std::string_view letters) {
    for (char f : letters) {
      switch (f) {
        case 'C': C = !C; break;
        case 'E': E = !E; break;
        case 'L': L = !L; break;
        case 'M': M = !M; break;
        case 'P': P = !P; break;
        case 'R': R = !R; break;
        case 'U': U = !U; break;
        default: break;
      }
    }
  }
};

enum class Test { Rejected, Accepted, Error };

// Tests c against a template letter; the case letters convert it.
Test test_letter(char letter, int& c, const std::string& before) {
  // c is converted even when it is rejected; edit_field then drops it, so nothing is shown or
  // stored.
  bool ok;
  switch (letter) {
    case '#': ok = is_digit(c); break;
    case '%': ok = is_digit(c) || c == ' '; break;
    // Text: the printable ASCII characters and CP437's own above them
    // (accents, the degree and ohm signs), kept as CP437 bytes.
    case '*': ok = (c >= 32 && c <= 126) || c >= 128; break;
    case '8': ok = is_digit(c) || c == '.'; break;
    case '9': ok = is_digit(c) || c == '+' || c == '-' || c == '.'; break;
    case '?': ok = true; break;
    case 'A': ok = is_letter(c) || c == ' '; break;
    case 'L':
      ok = is_letter(c) || c == ' ';
      c = to_lower(c);
      break;
    case 'M':
      ok = is_letter(c) || c == ' ';
      c = mixed_case(c, before);
      break;
    case 'U':
      ok = is_letter(c) || c == ' ';
      c = to_upper(c);
      break;
    case 'D': ok = is_digit(c) || c == '-' || c == '/'; break;
    // Control characters make no file name and would break the echo.
    case 'F': ok = !is_control(c) && !listed(NOT_IN_NAME, c); break;
    case 'W': ok = !is_control(c) && !listed(NOT_IN_PATTERN, c); break;
    case 'H': ok = is_hex(c); break;
    case 'I': ok = is_digit(c) || c == '-'; break;
    case 'P':
    case 'X': ok = is_letter(c) || is_digit(c) || c == ' '; break;
    case 'T': ok = is_digit(c) || listed(" ()-", c); break;
    case 'Y': ok = listed("YyNn", c); break;
    default: return Test::Error;
  }
  return ok ? Test::Accepted : Test::Rejected;
}

void echo(int c) { std::cout << static_cast<char>(c) << std::flush; }
void echo_erase() { std::cout << "\b \b" << std::flush; }

// --- typed entry ------------------------------------------------------------

constexpr std::string_view UNSIGNED_TEMPLATE = "!R!#!R!####";
// R starts on, so the first !R! turns Enter off for the first position and the second turns it on
// again: an empty answer cannot be entered, while one character is enough.
constexpr std::string_view INT_TEMPLATE = "!R!I!R!IIII";
constexpr std::string_view LONG_TEMPLATE = "!R!I!R!IIIIIIIII";
constexpr std::string_view ULONG_TEMPLATE = "!R!#!R!#########";
constexpr std::string_view FLOAT_TEMPLATE = "!R!9!R!888888888888888";
constexpr std::string_view POSITIVE_FLOAT_TEMPLATE = "!R!8!R!888888888888888";
constexpr std::string_view HEX_TEMPLATE = "!R!H!R!HHH";

template <class T>
int enter_integer(T& target, std::string_view tmpl, int base, std::string_view preset) {
  // The return value is that of edit_field, so 0 does not mean that the number was stored;
  // entry_fitted() tells that.
  std::string answer;
  int r = edit_field(answer, tmpl, preset);
  // Cleared after edit_field and before the conversion, so Esc, a template error or an empty
  // answer leaves it false.
  last_entry_fitted = false;
  if (r == 0 && !answer.empty()) {
    TextScanner scan(answer);
    // A template limits the length, not the value: 70000 passes the five digits of
    // UNSIGNED_TEMPLATE but does not fit a uint16_t, and the target keeps its value.
    last_entry_fitted = scan.integer(target, base);
  }
  return r;
}

template <class T>
std::string format_integer(T v, int base = 10) {
  // A 32-bit value takes at most 11 characters in base 10, sign included. to_chars writes no NUL,
  // so res.ptr marks the end.
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, v, base);
  return std::string(buf, res.ptr);
}

int enter_real(float& target, std::string_view tmpl, std::string_view preset) {
  std::string answer;
  int r = edit_field(answer, tmpl, preset);
  last_entry_fitted = false;
  // The templates let a point in at every position, so 1.2.3 can be typed; it is turned down here
  // and the target stays as it was.
  if (r == 0 && !answer.empty() && std::count(answer.begin(), answer.end(), '.') < 2) {
    TextScanner scan(answer);
    last_entry_fitted = scan.floating(target);
  }
  return r;
}

std::string format_real(float v, int precision) {
  if (precision < 0) precision = 6;  // as printf does
  precision = std::min(precision, 40);
  // A finite float has at most 39 digits before the point; with a sign, the point and 40 decimals
  // that is 81 characters, within the buffer.
  char buf[128];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
  if (res.ec != std::errc()) return {};
  return std::string(buf, res.ptr);
}

}  // namespace

// --- keys -------------------------------------------------------------------

int push_key(Key k) {
  if (pushed_key != 0) return -1;
  pushed_key = k;
  return k;
}

Key next_key() {
  if (pushed_key != 0) {
    Key k = pushed_key;
    pushed_key = 0;
    return k;
  }
  return get_key();
}

void forget_pushed_key() { pushed_key = 0; }

int read_menu_key() {
  for (;;) {
    int c = key_char(next_key());
    if (c == 0) continue;
    if (c != ESC) echo(c);
    return c;
  }
}

// --- the editor -------------------------------------------------------------

int edit_field(std::string& result, std::string_view tmpl, std::string_view preset) {
  const std::vector<Token> tokens = tokenize(tmpl);
  std::size_t tok = 0;
  std::string out;
  Flags flags;
  std::size_t preset_pos = 0;
  bool feeding = !preset.empty();
  bool first_key = true;
  // A preset is wiped by one Backspace for each of its characters, and held keeps the key that
  // caused the wipe until they are done.
  std::size_t backspaces = 0;
  int held = -1;
  std::optional<std::size_t> start;

  auto error = [&result] {
    result.clear();
    return 2;
  };

  for (;;) {
    // 1. Pass blanks, flag groups and literals up to the next input position.
    while (tok < tokens.size() && !tokens[tok].input()) {
      const Token& t = tokens[tok];
      if (t.kind == Token::Broken) return error();
      if (t.kind == Token::Flags) flags.toggle(t.text);
      if (t.kind == Token::Literal) {
        for (char ch : t.text) {
          echo(static_cast<unsigned char>(ch));
          if (flags.C) out += ch;
        }
      }
      ++tok;
    }
    const bool exhausted = tok == tokens.size();

    // 2. The next character.
    int c;
    // The order of these sources matters: queued backspaces have to wipe the preset before the
    // held key is taken as the first character of the new answer.
    if (backspaces > 0) {
      --backspaces;
      c = BACKSPACE;
    } else if (feeding && preset_pos < preset.size()) {
      // Preset characters take the same path as typed ones, so those the template rejects are left
      // out.
      c = static_cast<unsigned char>(preset[preset_pos++]);
    } else if (held >= 0) {
      c = held;
      held = -1;
    } else {
      c = key_char(next_key());
      if (c == 0) continue;  // extended keys take no part, not even as the first key
      // feeding stays set until the first key after the preset. With preset 50, a 7 is held, two
      // Backspaces clear the field and the 7 goes in, giving 7; Enter takes 50 and Backspace
      // leaves 5.
      if (feeding && first_key) {
        first_key = false;
        feeding = false;
        if (c != ENTER && c != BACKSPACE) {
          // A new answer: wipe the preset first.
          held = c;
          backspaces = preset.size();
          continue;
        }
      }
    }
    if (c == 0) continue;

    // 3. Editing begins here; Backspace never goes back before it.
    if (!start) start = out.size();

    if (c == ESC) {
      if (!flags.E) continue;
      result.clear();
      return 1;
    }
    if (c == ENTER) {
      if (!flags.R && !exhausted) continue;
      result = out;
      return 0;
    }
    if (c == BACKSPACE) {
      // Surplus Backspaces end here, such as those queued for preset characters the template
      // rejected. Literals stored before start are kept.
      if (out.empty() || out.size() == *start) continue;
      echo_erase();
      out.pop_back();
      // Back over what lies between this input position and the one before.
      while (tok > 0) {
        // Walks back element by element, so each flag group is undone before the literals in front
        // of it and C has the value it had when they were passed. In #'-'# with C on, one
        // Backspace after 5- removes both characters.
        --tok;
        const Token& t = tokens[tok];
        if (t.input()) break;
        if (t.kind == Token::Flags) flags.toggle(t.text);
        if (t.kind == Token::Literal) {
          for (std::size_t i = 0; i < t.text.size(); ++i) {
            echo_erase();
            if (flags.C && !out.empty()) out.pop_back();
          }
        }
      }
      continue;
    }

    // 7. A character for the current input position.
    if (exhausted) continue;
    // Conversion comes before the test: with U on, an a typed at <abc> becomes A and is rejected.
    // U comes last, so it wins over L.
    if (flags.M) c = mixed_case(c, out);
    if (flags.L) c = to_lower(c);
    if (flags.U) c = to_upper(c);
    const Token& t = tokens[tok];
    Test test;
    switch (t.kind) {
      case Token::SetIn: test = listed(t.text, c) ? Test::Accepted : Test::Rejected; break;
      case Token::SetOut: test = listed(t.text, c) ? Test::Rejected : Test::Accepted; break;
      case Token::Letter: test = test_letter(t.text[0], c, out); break;
      default: test = Test::Error; break;
    }
    if (test == Test::Error) return error();
    if (test == Test::Rejected) continue;
    // Hidden input still shows a blank, so one echo_erase matches each character; the real one
    // goes into out.
    echo(flags.P || (t.kind == Token::Letter && t.text[0] == 'P') ? ' ' : c);
    out += static_cast<char>(c);
    ++tok;
  }
}

// --- typed entry ------------------------------------------------------------

bool entry_fitted() { return last_entry_fitted; }

int enter_unsigned(std::uint16_t& target) { return enter_integer(target, UNSIGNED_TEMPLATE, 10, {}); }
int enter_unsigned_default(std::uint16_t& target, std::uint16_t suggested) {
  return enter_integer(target, UNSIGNED_TEMPLATE, 10, format_integer(suggested));
}
int enter_int(std::int16_t& target) { return enter_integer(target, INT_TEMPLATE, 10, {}); }
int enter_int_default(std::int16_t& target, std::int16_t suggested) {
  return enter_integer(target, INT_TEMPLATE, 10, format_integer(suggested));
}
int enter_long(std::int32_t& target) { return enter_integer(target, LONG_TEMPLATE, 10, {}); }
int enter_long_default(std::int32_t& target, std::int32_t suggested) {
  return enter_integer(target, LONG_TEMPLATE, 10, format_integer(suggested));
}
int enter_ulong(std::uint32_t& target) { return enter_integer(target, ULONG_TEMPLATE, 10, {}); }
int enter_ulong_default(std::uint32_t& target, std::uint32_t suggested) {
  return enter_integer(target, ULONG_TEMPLATE, 10, format_integer(suggested));
}
int enter_float(float& target) { return enter_real(target, FLOAT_TEMPLATE, {}); }
// Enter on the offered text stores the rounded number, not suggested itself: 2.46 with precision 1
// is offered and stored as 2.5.
int enter_float_default(float& target, float suggested, int precision) {
  return enter_real(target, FLOAT_TEMPLATE, format_real(suggested, precision));
}
// The template takes digits and points only, so no minus sign can be typed.
int enter_positive_float(float& target) { return enter_real(target, POSITIVE_FLOAT_TEMPLATE, {}); }
int enter_positive_float_default(float& target, float suggested, int precision) {
  return enter_real(target, POSITIVE_FLOAT_TEMPLATE, format_real(suggested, precision));
}
int enter_hex(std::uint16_t& target) { return enter_integer(target, HEX_TEMPLATE, 16, {}); }
int enter_hex_default(std::uint16_t& target, std::uint16_t suggested) {
  return enter_integer(target, HEX_TEMPLATE, 16, format_integer(suggested, 16));
}

}  // namespace zel
