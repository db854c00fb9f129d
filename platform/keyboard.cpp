#include "platform/keyboard.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

#include "platform/exit.h"
#include "platform/platform.h"

namespace zel {

namespace {

// US-layout scan codes of the printable characters and controls.
int scan_for_char(unsigned char c) {
  static const char* rows[] = {
      "1234567890-=",  // scan 2..13
      "qwertyuiop[]",  // 16..27
      "asdfghjkl;'`",  // 30..41
      "\\zxcvbnm,./",  // 43..53
  };
  static const char* shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
  static const int first[] = {2, 16, 30, 43};
  for (int r = 0; r < 4; ++r)
    for (int i = 0; rows[r][i]; ++i)
      if (rows[r][i] == c || shifted[r][i] == c) return first[r] + i;
  switch (c) {
    case 27: return 0x01;
    case 8: return 0x0E;
    case 9: return 0x0F;
    case 13: return 0x1C;
    case ' ': return 0x39;
    default: break;
  }
  if (c >= 1 && c <= 26) return scan_for_char(static_cast<unsigned char>('a' + c - 1));
  return 0;
}

struct NamedKey {
  const char* name;
  Key key;
};

const NamedKey NAMED_KEYS[] = {
    {"esc", keys::ESC},      {"escape", keys::ESC},   {"enter", keys::ENTER},
    {"return", keys::ENTER}, {"tab", keys::TAB},      {"backspace", keys::BACKSPACE},
    {"bs", keys::BACKSPACE}, {"space", keys::SPACE},  {"up", keys::UP},
    {"down", keys::DOWN},    {"left", keys::LEFT},    {"right", keys::RIGHT},
    {"home", keys::HOME},    {"end", keys::END},      {"pgup", keys::PGUP},
    {"pgdn", keys::PGDN},    {"ins", keys::INS},      {"del", keys::DEL},
};

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}


}  // namespace

Key key_for_char(unsigned char c) {
  return static_cast<Key>((scan_for_char(c) << 8) | c);
}

// --- scripted keys --------------------------------------------------------

ScriptedKeys::ScriptedKeys() = default;

void ScriptedKeys::add(Key k, Micros at) {
  if (at < last_time_) at = last_time_;
  last_time_ = at;
  if (end_time_ < at) end_time_ = at;
  entries_.push_back({at, false, k});
  ++keys_left_;
}

void ScriptedKeys::add_text(const std::string& text, Micros at) {
  for (unsigned char c : text) add(key_for_char(c), at);
}

void ScriptedKeys::set_shift(int flags, Micros at) {
  if (at < last_time_) at = last_time_;
  last_time_ = at;
  if (end_time_ < at) end_time_ = at;
  entries_.push_back({at, true, flags});
  shift_known_ = true;
}

void ScriptedKeys::set_end_time(Micros at) {
  if (end_time_ < at) end_time_ = at;
}

std::string ScriptedKeys::parse(const std::string& text, Micros base) {
  std::istringstream in(text);
  std::string line;
  int line_no = 0;
  Micros at = std::max(base, last_time_);
  auto fail = [&](const std::string& what) {
    return "line " + std::to_string(line_no) + ": " + what;
  };
  while (std::getline(in, line)) {
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t i = 0;
    while (i < line.size()) {
      char c = line[i];
      if (c == ' ' || c == '\t') {
        ++i;
      } else if (c == '#') {
        break;
      } else if (c == '"') {
        std::string chars;
        ++i;
        bool closed = false;
        while (i < line.size()) {
          char d = line[i++];
          if (d == '"') {
            closed = true;
            break;
          }
          if (d == '\\' && i < line.size()) d = line[i++];
          chars += d;
        }
        if (!closed) return fail("a quoted text has no closing \"");
        add_text(chars, at);
      } else if (c == '<') {
        std::size_t close = line.find('>', i + 1);
        if (close == std::string::npos) return fail("a <key> has no closing >");
        std::string name = line.substr(i + 1, close - i - 1);
        std::string lname = lower(name);
        i = close + 1;
        bool done = false;
        for (const auto& nk : NAMED_KEYS)
          if (lname == nk.name) {
            add(nk.key, at);
            done = true;
          }
        if (done) continue;
        if (lname.size() >= 2 && lname[0] == 'f' && std::isdigit(static_cast<unsigned char>(lname[1]))) {
          int n = std::atoi(lname.c_str() + 1);
          if (n >= 1 && n <= 10 && lname.compare(1, std::string::npos, std::to_string(n)) == 0) {
            add(keys::function_key(n), at);
            continue;
          }
        }
        if (lname.rfind("ctrl-", 0) == 0 && lname.size() == 6 && std::isalpha(static_cast<unsigned char>(lname[5]))) {
          add(key_for_char(static_cast<unsigned char>(lname[5] - 'a' + 1)), at);
          continue;
        }
        if (lname.rfind("shift:", 0) == 0) {
          char* end = nullptr;
          long v = std::strtol(lname.c_str() + 6, &end, 0);
          if (*end != '\0' || v < 0 || v > 0xFF) return fail("bad shift flags <" + name + ">");
          set_shift(static_cast<int>(v), at);
          continue;
        }
        if (lname.rfind("0x", 0) == 0) {
          char* end = nullptr;
          long v = std::strtol(lname.c_str(), &end, 16);
          if (*end != '\0' || v <= 0 || v > 0xFFFF) return fail("bad key code <" + name + ">");
          add(static_cast<Key>(v), at);
          continue;
        }
        return fail("unknown key <" + name + ">");
      } else if (c == '@') {
        std::size_t end = line.find_first_of(" \t", i);
        std::string point = line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
        i = end == std::string::npos ? line.size() : end;
        bool relative = !point.empty() && point[0] == '+';
        Micros d = 0;
        if (!parse_duration(relative ? point.substr(1) : point, d)) return fail("bad time @" + point);
        if (relative && at > MAX_DURATION - d) return fail("time @" + point + " is too far ahead");
        at = relative ? at + d : d;
        if (at < last_time_) return fail("time @" + point + " is before an earlier key");
        set_end_time(at);
      } else {
        std::size_t end = line.find_first_of(" \t", i);
        std::string word = line.substr(i, end == std::string::npos ? std::string::npos : end - i);
        i = end == std::string::npos ? line.size() : end;
        add_text(word, at);
      }
    }
  }
  return {};
}

std::size_t ScriptedKeys::keys_left() const { return keys_left_; }

bool ScriptedKeys::exhausted() const {
  return keys_left() == 0 && platform().clock->now() >= end_time_;
}

void ScriptedKeys::apply_due_shifts(Micros now) {
  while (!entries_.empty() && entries_.front().is_shift && entries_.front().at <= now) {
    shift_ = entries_.front().value;
    entries_.pop_front();
  }
}

void ScriptedKeys::check_exhausted(Micros now) {
  if (keys_left() != 0 || now < end_time_) return;
  if (on_exhausted_) on_exhausted_();
  exit_program(EXIT_KEYS_RAN_OUT);
}

bool ScriptedKeys::key_waiting() {
  Micros now = platform().clock->now();
  apply_due_shifts(now);
  check_exhausted(now);
  return !entries_.empty() && !entries_.front().is_shift && entries_.front().at <= now;
}

Key ScriptedKeys::read_key() {
  apply_due_shifts(platform().clock->now());
  if (entries_.empty() || entries_.front().is_shift) return 0;
  Key k = static_cast<Key>(entries_.front().value);
  entries_.pop_front();
  --keys_left_;
  return k;
}

std::optional<Micros> ScriptedKeys::next_key_time() {
  if (!entries_.empty()) return entries_.front().at;
  return end_time_;
}

int ScriptedKeys::shift_flags() {
  if (!shift_known_) return -1;
  apply_due_shifts(platform().clock->now());
  return shift_;
}

// --- the program's keyboard -------------------------------------------------

bool key_waiting() {
  check_exit_request();
  present_screen();
  return platform().keys->key_waiting();
}

Key get_key() {
  for (;;) {
    if (key_waiting()) return platform().keys->read_key();
    KeySource& k = *platform().keys;
    Micros until = FOREVER;
    if (auto t = k.next_key_time()) until = *t;
    wait_until(until, k.input_fd());
  }
}

void flush_keys() {
  while (key_waiting()) platform().keys->read_key();
}

void wait_key_or_tick() {
  if (key_waiting()) return;
  KeySource& k = *platform().keys;
  Micros until = tick_start(tick_index(now_us()) + 1);
  if (auto t = k.next_key_time(); t && *t < until) until = *t;
  wait_until(until, k.input_fd());
}

bool wait_key_until(Micros until) {
  for (;;) {
    if (key_waiting()) return true;
    if (now_us() >= until) return false;
    KeySource& k = *platform().keys;
    Micros next = until;
    if (auto t = k.next_key_time(); t && *t < next) next = *t;
    wait_until(next, k.input_fd());
  }
}

int shift_state() { return platform().keys->shift_flags(); }

}  // namespace zel
