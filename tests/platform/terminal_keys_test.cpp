#include <gtest/gtest.h>

#include <csignal>

#include <chrono>
#include <linux/keyboard.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/terminal_key_decoder.h"
#include "platform/terminal_keys.h"
#include "support/test_platform.h"

namespace zel {
namespace {

Key ch(char c) { return key_for_char(static_cast<unsigned char>(c)); }

std::vector<Key> drain(KeyDecoder& d) {
  std::vector<Key> keys;
  while (d.has_key()) keys.push_back(d.next());
  return keys;
}

struct DecodeCase {
  std::string bytes;
  std::vector<Key> expect;
};

// Each case is decoded in one read and again one byte per read: a sequence
// split over reads must come out the same.
TEST(KeyDecoderTest, SequencesOfTheUsualTerminals) {
  using namespace keys;
  const DecodeCase cases[] = {
      // xterm, normal and application cursor keys, with modifiers
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {UP, DOWN, RIGHT, LEFT}},
      {"\x1bOA\x1bOB\x1bOC\x1bOD", {UP, DOWN, RIGHT, LEFT}},
      {"\x1b[1;5A\x1b[1;2D\x1b[1;3H\x1b[1;5F", {UP, LEFT, HOME, END}},
      {"\x1b[H\x1b[F\x1bOH\x1bOF", {HOME, END, HOME, END}},
      // VT220 editing keys; rxvt's Home and End
      {"\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~", {HOME, INS, DEL, END, PGUP, PGDN}},
      {"\x1b[7~\x1b[8~", {HOME, END}},
      // function keys: VT100, VT220/rxvt, xterm, Linux console
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", {F1, F2, F3, F4}},
      {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", {F1, F2, F3, F4, F5}},
      {"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", {F6, F7, F8, F9, F10}},
      {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {F1, F2, F3, F4, F5}},
      // modified: xterm parameters, rxvt's $ ^ @ and lower-case arrows
      {"\x1b[15;5~\x1b[1;2P\x1bO2Q\x1b[2$\x1b[3^\x1b[5@", {F5, F1, F2, INS, DEL, PGUP}},
      {"\x1b[a\x1b[b\x1bOc\x1bOd", {UP, DOWN, RIGHT, LEFT}},
      {"\x1b[Z", {extended(0x0F)}},  // Shift-Tab
      {"\x1bOM\x1bOp\x1bOk", {ENTER, ch('0'), ch('+')}},  // keypad
      // dropped whole: F11, F12, terminal replies, mouse, paste marks
      {"\x1b[23~\x1b[24~x", {ch('x')}},
      {"\x1b[?1;2c\x1b[<0;3;4M\x1b[200~y\x1b[201~", {ch('y')}},
      {"\x1b[12;40R\x1b[E\x1bOX\x1b[1 q", {}},
      // late answers to the graphics query: kitty's APC string, the size
      {"\x1b_Gi=31;OK\x1b\\a\x1b[4;600;800tb\x1b_Gi=31;ENOENT\x07" "c", {ch('a'), ch('b'), ch('c')}},
      {"\x1b_Gi=31;OK\x1b[A", {UP}},  // a string broken off by a key
      {"\x1b[999999999~\x1b[1111111111111111111111A", {}},
      // a control byte breaks a sequence off and is a key itself
      {"\x1b[1;5\x03", {ch(3)}},
      {"\x1b[\x1b[A", {ESC, ch('['), UP}},
      // controls and characters
      {"\r\n\x7f\x08\t", {ENTER, ENTER, BACKSPACE, BACKSPACE, TAB}},
      {"aZ1 \x03\x1a\x13", {0x1E61, 0x2C5A, 0x0231, SPACE, 0x2E03, 0x2C1A, 0x1F13}},
      {std::string(1, '\0'), {extended(3)}},
      // Esc then something at once: no Alt keys, Esc twice, Esc with a control
      {"\x1bx\x1b" "1\x1b" "0", {ESC, ch('x'), ESC, ch('1'), ESC, ch('0')}},
      {"\x1b\x1b[A", {ESC, UP}},
      {"\x1b\r\x1b\x7f", {ESC, ENTER, ESC, BACKSPACE}},
      {"\x1b!z", {ESC, ch('!'), ch('z')}},
      // UTF-8 to CP437: e acute, box line, degree, non-breaking space
      {"\xc3\xa9\xe2\x94\x80\xc2\xb0\xc2\xa0", {0x0082, 0x00C4, 0x00F8, 0x00FF}},
      // no CP437 code (euro, emoji), broken and stray bytes, overlong form
      {"\xe2\x82\xac\xf0\x9f\x98\x80x", {ch('x')}},
      {"\xc3x\x80\xff\xe2\x94y\xc0\xafz\xe0\x80\xafw", {ch('x'), ch('y'), ch('z'), ch('w')}},
      {"\xc3\x1b[B", {DOWN}},
  };
  for (const auto& c : cases) {
    const std::string& bytes = c.bytes;
    KeyDecoder whole;
    whole.feed(bytes);
    EXPECT_EQ(drain(whole), c.expect) << testing::PrintToString(bytes);
    EXPECT_FALSE(whole.in_escape()) << testing::PrintToString(bytes);
    KeyDecoder split;
    std::vector<Key> got;
    for (char b : bytes) {
      split.feed(static_cast<unsigned char>(b));
      for (Key k : drain(split)) got.push_back(k);
    }
    EXPECT_EQ(got, c.expect) << "byte by byte: " << testing::PrintToString(bytes);
  }
}

TEST(KeyDecoderTest, AnEscNothingFollowsIsTheEscKeyOnlyAfterTheTimeout) {
  using namespace keys;
  struct Case {
    const char* bytes;
    std::vector<Key> before, after;
  } cases[] = {
      {"\x1b", {}, {ESC}},
      {"a\x1b", {ch('a')}, {ESC}},
      {"\x1b\x1b", {ESC}, {ESC}},
      {"\x1b[", {}, {ESC, ch('[')}},  // typed keys, not a sequence
      {"\x1b[1;5", {}, {}},           // an unfinished sequence is dropped
      {"\x1bO", {}, {ESC, ch('O')}},
      {"\x1b[[", {}, {}},
  };
  for (const auto& c : cases) {
    KeyDecoder d;
    d.feed(c.bytes);
    EXPECT_EQ(drain(d), c.before) << testing::PrintToString(std::string(c.bytes));
    EXPECT_TRUE(d.in_escape());
    d.timeout();
    EXPECT_EQ(drain(d), c.after) << testing::PrintToString(std::string(c.bytes));
    EXPECT_FALSE(d.in_escape());
    d.feed("[A");  // what comes later is plain text again
    EXPECT_EQ(drain(d), (std::vector<Key>{ch('['), ch('A')}));
  }
}

// Bytes as they arrive, each chunk after a gap; a gap of the escape timeout
// or more times an ESC out, as the terminal reader does.
TEST(KeyDecoderTest, AKeyRightAfterEscIsEscThenThatKey) {
  using namespace keys;
  constexpr int T = TerminalKeys::ESC_TIMEOUT_MS;
  struct Chunk {
    int gap_ms;
    const char* bytes;
  };
  struct Case {
    std::vector<Chunk> chunks;
    std::vector<Key> expect;
  } cases[] = {
      {{{0, "\x1bi"}}, {ESC, ch('i')}},                  // one read: a paste, a fast typist
      {{{0, "\x1b"}, {T / 2, "i"}}, {ESC, ch('i')}},     // within the timeout
      {{{0, "\x1b"}, {T * 3, "i"}}, {ESC, ch('i')}},     // after it
      {{{0, "\x1bY"}}, {ESC, ch('Y')}},
      {{{0, "\x1b "}}, {ESC, SPACE}},
      {{{0, "\x1b\xc3\xa9"}}, {ESC, 0x0082}},           // Esc then a UTF-8 letter
      {{{0, "\x1b"}, {T / 2, "["}, {T * 2, "A"}}, {ESC, ch('['), ch('A')}},
      {{{0, "\x1bO"}, {T * 2, "P"}}, {ESC, ch('O'), ch('P')}},
      {{{0, "\x1b[\r"}}, {ESC, ch('['), ENTER}},
      {{{0, "\x1bO\x1bOP"}}, {ESC, ch('O'), F1}},
      // what completes a sequence stays one key, however it is split
      {{{0, "\x1b"}, {T / 2, "[A"}}, {UP}},
      {{{0, "\x1b["}, {T / 2, "1"}, {T / 2, "5~"}}, {F5}},
      {{{0, "\x1bO"}, {T / 2, "P"}}, {F1}},
      {{{0, "\x1b\x1b"}, {T / 2, "OQ"}}, {ESC, F2}},
  };
  for (const auto& c : cases) {
    KeyDecoder d;
    std::vector<Key> got;
    std::string shown;
    for (const auto& chunk : c.chunks) {
      if (chunk.gap_ms >= T && d.in_escape()) d.timeout();
      d.feed(chunk.bytes);
      for (Key k : drain(d)) got.push_back(k);
      shown += "+" + std::to_string(chunk.gap_ms) + "ms " +
               testing::PrintToString(std::string(chunk.bytes));
    }
    if (d.in_escape()) d.timeout();
    for (Key k : drain(d)) got.push_back(k);
    EXPECT_EQ(got, c.expect) << shown;
  }
}

TEST(KeyDecoderTest, CharactersCp437LacksAreCountedAsRefused) {
  KeyDecoder d;
  d.feed("\xe2\x82\xac" "a\xf0\x9f\x98\x80\xc3\xbc");  // euro, a, emoji, u umlaut
  EXPECT_EQ(drain(d), (std::vector<Key>{ch('a'), 0x0081}));
  EXPECT_EQ(d.take_refused(), 2);
  EXPECT_EQ(d.take_refused(), 0);
  d.feed("\xc3x");  // a broken character is no character: not refused
  EXPECT_EQ(d.take_refused(), 0);
}

TEST(ShiftFlagsTest, KernelShiftStateToPcFlags) {
  struct Case {
    unsigned state;
    int flags;
  } cases[] = {
      {0, 0},
      {1u << KG_SHIFT, SHIFT_LEFT},  // the usual keymap: either Shift key
      {1u << KG_SHIFTL, SHIFT_LEFT},
      {1u << KG_SHIFTR, SHIFT_RIGHT},
      {(1u << KG_SHIFTL) | (1u << KG_SHIFTR), SHIFT_LEFT | SHIFT_RIGHT},
      {(1u << KG_CTRL) | (1u << KG_CTRLR), SHIFT_CTRL},
      {1u << KG_CTRLL, SHIFT_CTRL},
      {1u << KG_ALT, SHIFT_ALT},
      {1u << KG_ALTGR, SHIFT_ALT},
      {(1u << KG_SHIFTR) | (1u << KG_CTRL) | (1u << KG_ALT), SHIFT_RIGHT | SHIFT_CTRL | SHIFT_ALT},
  };
  for (const auto& c : cases) EXPECT_EQ(pc_shift_flags(c.state), c.flags) << c.state;
}

// The key source on a pipe in place of the terminal.
class TerminalKeysTest : public test::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    ASSERT_EQ(pipe(fds_), 0);
  }
  void TearDown() override {
    if (fds_[1] >= 0) close(fds_[1]);
    close(fds_[0]);
    PlatformTest::TearDown();
  }
  void write_bytes(const std::string& s) {
    ASSERT_EQ(write(fds_[1], s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  int fds_[2] = {-1, -1};
};

TEST_F(TerminalKeysTest, ReadsWhatIsThereWithoutBlockingAndTimesAnEscOut) {
  TerminalKeys k(fds_[0]);
  EXPECT_EQ(k.input_fd(), fds_[0]);
  EXPECT_EQ(k.shift_flags(), -1);  // not the Linux console
  EXPECT_FALSE(k.key_waiting());
  write_bytes("\x1b[Ax");
  ASSERT_TRUE(k.key_waiting());
  EXPECT_EQ(k.read_key(), keys::UP);
  ASSERT_TRUE(k.key_waiting());
  EXPECT_EQ(k.read_key(), ch('x'));
  EXPECT_FALSE(k.key_waiting());

  write_bytes("\x1b");
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(k.key_waiting());
  EXPECT_GE(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(TerminalKeys::ESC_TIMEOUT_MS));
  EXPECT_EQ(k.read_key(), keys::ESC);
  EXPECT_FALSE(k.key_waiting());
}

class CountingBell final : public Renderer {
 public:
  void present(const Screen&) override {}
  void bell() override { ++rings; }
  void show_picture(const Picture&) override {}
  void end_picture() override {}
  bool showing_picture() const override { return false; }
  int rings = 0;
};

TEST_F(TerminalKeysTest, KeysWhileTheScreenIsHiddenAndCharactersWithoutACodeRingTheBell) {
  auto bell = std::make_unique<CountingBell>();
  CountingBell& b = *bell;
  platform().renderer = std::move(bell);
  bool hidden = true;
  TerminalKeys k(fds_[0]);
  k.screen_hidden([&] { return hidden; });

  write_bytes("h\x1b[A");  // a key and a sequence read together: one bell
  EXPECT_FALSE(k.key_waiting());
  EXPECT_EQ(b.rings, 1);
  write_bytes("\x1b");      // a lone Esc, once timed out
  EXPECT_FALSE(k.key_waiting());
  EXPECT_EQ(b.rings, 2);
  EXPECT_FALSE(k.key_waiting());  // nothing kept for later
  EXPECT_EQ(b.rings, 2);
  write_bytes("aq\x1b");  // keys and an Esc still waiting for its end, together
  EXPECT_FALSE(k.key_waiting());
  EXPECT_EQ(b.rings, 3);

  hidden = false;
  EXPECT_FALSE(k.key_waiting());  // the Esc went with them
  write_bytes("\xe2\x82\xac");  // the euro sign: no CP437 code, refused with a bell
  EXPECT_FALSE(k.key_waiting());
  EXPECT_EQ(b.rings, 4);
  write_bytes("x");
  ASSERT_TRUE(k.key_waiting());
  EXPECT_EQ(k.read_key(), ch('x'));
  EXPECT_FALSE(k.key_waiting());
  EXPECT_EQ(b.rings, 4);
}

TEST_F(TerminalKeysTest, TheProgramKeysThroughGetKeyAndEndsWhenTheTerminalGoes) {
  bool polled = false;
  auto k = std::make_unique<TerminalKeys>(fds_[0]);
  k->on_poll([&] { polled = true; });
  platform().keys = std::move(k);
  write_bytes("\x1bOP");
  EXPECT_EQ(get_key(), keys::F1);
  EXPECT_TRUE(polled);
  close(fds_[1]);
  fds_[1] = -1;
  try {
    get_key();
    FAIL() << "no end of the program";
  } catch (const ProgramExited& e) {
    EXPECT_EQ(e.status, 128 + 1);  // as SIGHUP
  }
}

TEST_F(TerminalKeysTest, ATerminalThatGoesDuringARunningTestIsAHangUpThatTheTestEnds) {
  auto k = std::make_unique<TerminalKeys>(fds_[0]);
  TerminalKeys& keys = *k;
  platform().keys = std::move(k);
  close(fds_[1]);
  fds_[1] = -1;
  {
    SignalDeferral test_running;
    EXPECT_FALSE(key_waiting());
    EXPECT_EQ(pending_signal(), SIGHUP);
    EXPECT_EQ(keys.input_fd(), -1);  // nothing left to wait on
    EXPECT_FALSE(key_waiting());
  }
  try {
    check_exit_request();
    FAIL() << "no end of the program";
  } catch (const ProgramExited& e) {
    EXPECT_EQ(e.status, 128 + SIGHUP);
  }
}

}  // namespace
}  // namespace zel
