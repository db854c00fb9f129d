// Keys as the PC BIOS gives them: 16 bits, the character in the low byte and
// the scan code in the high byte; extended keys (function keys, arrows) have
// character 0. Shift flags follow the BIOS keyboard flag byte.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "platform/clock.h"

namespace zel {

using Key = std::uint16_t;

namespace keys {
constexpr Key ESC = 0x011B;
constexpr Key ENTER = 0x1C0D;
constexpr Key BACKSPACE = 0x0E08;
constexpr Key TAB = 0x0F09;
constexpr Key SPACE = 0x3920;
constexpr Key extended(int scan) { return static_cast<Key>(scan << 8); }
constexpr Key F1 = extended(59), F2 = extended(60), F3 = extended(61), F4 = extended(62),
              F5 = extended(63), F6 = extended(64), F7 = extended(65), F8 = extended(66),
              F9 = extended(67), F10 = extended(68);
constexpr Key HOME = extended(71), UP = extended(72), PGUP = extended(73), LEFT = extended(75),
              RIGHT = extended(77), END = extended(79), DOWN = extended(80),
              PGDN = extended(81), INS = extended(82), DEL = extended(83);
constexpr Key function_key(int n) { return extended(58 + n); }  // F1..F10
}  // namespace keys

// The key a PC keyboard gives for a character (its US-layout scan code in
// the high byte), e.g. 'a' -> 0x1E61. Characters without a key get scan 0.
Key key_for_char(unsigned char c);
inline unsigned char key_char(Key k) { return static_cast<unsigned char>(k & 0xFF); }
inline int key_scan(Key k) { return k >> 8; }

// Shift flag bits.
constexpr int SHIFT_RIGHT = 0x01, SHIFT_LEFT = 0x02, SHIFT_CTRL = 0x04, SHIFT_ALT = 0x08;

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Is a key there to be read now? Never blocks.
  virtual bool key_waiting() = 0;
  // The next key; only called after key_waiting() said yes.
  virtual Key read_key() = 0;
  // A file descriptor that becomes readable when input arrives, or -1.
  virtual int input_fd() const { return -1; }
  // When the next key will be due, for sources that know (scripts).
  virtual std::optional<Micros> next_key_time() { return std::nullopt; }
  // The shift flags, or -1 when this source cannot tell.
  virtual int shift_flags() { return -1; }
  // Does a person type these keys? Waits meant for a person then last
  // their length in real time too, however fast the clock runs.
  virtual bool person() const { return false; }
};

// Keys given in advance, each due at a point of (usually simulated) time.
// Used by the tests and by --keys FILE. A key is waiting only once its time
// has come and every key before it has been read, so a key flush never eats
// keys meant for later.
class ScriptedKeys final : public KeySource {
 public:
  ScriptedKeys();

  // Parses the script format (see README); returns an error text, or empty.
  // Keys before the first time point are due at `base`.
  std::string parse(const std::string& text, Micros base = 0);

  void add(Key k, Micros at = 0);
  void add_text(const std::string& text, Micros at = 0);
  void set_shift(int flags, Micros at = 0);
  // After the last key, the script lasts at least until this time.
  void set_end_time(Micros at);
  bool exhausted() const;  // every key read and the end time passed
  std::size_t keys_left() const;

  // What happens when the program looks for a key after the script ran out;
  // by default the program ends with EXIT_KEYS_RAN_OUT.
  void on_exhausted(std::function<void()> f) { on_exhausted_ = std::move(f); }
  // The script stands for a person at the keyboard (tests of what a person
  // sees); a script is read by nobody otherwise.
  void stand_for_person(bool yes) { person_ = yes; }

  bool key_waiting() override;
  Key read_key() override;
  std::optional<Micros> next_key_time() override;
  int shift_flags() override;
  bool person() const override { return person_; }

 private:
  struct Entry {
    Micros at;
    bool is_shift;
    int value;
  };
  void apply_due_shifts(Micros now);
  void check_exhausted(Micros now);

  std::deque<Entry> entries_;
  std::size_t keys_left_ = 0;  // entries that are keys: asked at every look for a key
  Micros last_time_ = 0;
  Micros end_time_ = 0;
  int shift_ = 0;
  bool shift_known_ = false;
  bool person_ = false;
  std::function<void()> on_exhausted_;
};

// --- the program's keyboard -------------------------------------------------

bool key_waiting();          // kbhit: never blocks
Key get_key();               // waits (without CPU) for the next key
void flush_keys();           // drops every key waiting now
// Waits until a key is waiting or the next timer tick begins, whichever
// comes first, without using the CPU.
void wait_key_or_tick();
// Waits until a key is waiting or the time `until` of the platform clock has
// come, without using the CPU; true when a key is waiting.
bool wait_key_until(Micros until);
// The shift flags, or -1 where the terminal cannot report them.
int shift_state();

}  // namespace zel
