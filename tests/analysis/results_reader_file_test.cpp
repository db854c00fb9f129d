/*
 * Tests the line reader beneath the results steps on its own: bytes are written to a file, opened
 * with ResultsReaderFile and drawn with next until it returns false. Line ends are stripped, a
 * line over 80 characters comes in several pieces with ended set on the last, and a final line
 * without a newline is not delivered.
 */
#include "analysis/results_reader_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "reader_fixture.h"

namespace zel {
namespace {

using test::write_whole;

struct Piece {
  std::string text;
  bool ended;
  bool operator==(const Piece&) const = default;
};

// The same ResultsLine is filled again by each call of next, so its text is copied into a string
// of its own first.
std::vector<Piece> pieces(ResultsReaderFile& f, std::size_t max_chars = RESULTS_LINE_CHARS) {
  std::vector<Piece> out;
  ResultsLine line;
  while (f.next(line, max_chars)) out.push_back({std::string(line.text), line.ended});
  return out;
}

class ResultsReaderFileTest : public test::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    dir_ = temp_dir();
  }
  std::vector<Piece> read(const std::string& bytes) {
    write_whole(dir_ + "f.ZEL", bytes);
    ResultsReaderFile f;
    // An ASSERT macro returns without a value, so it cannot be used in a function that returns
    // one.
    EXPECT_TRUE(f.open(dir_ + "f.ZEL"));
    return pieces(f);
  }
  std::string dir_;
};

// The torn line of 90 characters gives nothing at all, not even its first 80, so the reader must
// find a line's end before handing out its first piece. The NUL case passes the length 8, as a
// plain literal would stop at the NUL.
TEST_F(ResultsReaderFileTest, LinesComeAsFgetsGaveThem) {
  std::string eighty(80, 'x'), ninety(90, 'y');
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<Piece> want;
  } cases[] = {
      {"plain lines", "a\n\nb c\n", {{"a", true}, {"", true}, {"b c", true}}},
      {"CR LF and a final Ctrl-Z", "a\r\nb\r\n\x1A", {{"a", true}, {"b", true}}},
      {"a CR inside a line stays", "a\rb\n", {{"a\rb", true}}},
      {"a torn last line is no line", "1 2.0\n2 2.", {{"1 2.0", true}}},
      {"nothing but a torn line", "Zelotron", {}},
      {"80 characters are one piece", eighty + "\n", {{eighty, true}}},
      {"80 characters and CR LF", eighty + "\r\n", {{eighty, true}}},
      {"a longer line comes in pieces", ninety + "\n",
       {{std::string(80, 'y'), false}, {std::string(10, 'y'), true}}},
      {"a torn long line is dropped whole", "a\n" + ninety, {{"a", true}}},
      {"a NUL ends the text", std::string("ab\0cd\nx\n", 8), {{"ab", true}, {"x", true}}},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.bytes), c.want) << c.what;
}

TEST_F(ResultsReaderFileTest, AVeryLongLineIsReadInPiecesWithoutEnd) {
  std::string line(10000, '7');
  std::vector<Piece> got = read(line + "\nend\n");
  // 10000 characters make exactly 125 pieces of 80, with no empty one after them; the one added is
  // "end".
  ASSERT_EQ(got.size(), 10000u / 80 + 1);
  EXPECT_FALSE(got[0].ended);
  EXPECT_EQ(got[124], (Piece{std::string(80, '7'), true}));
  EXPECT_EQ(got.back(), (Piece{"end", true}));
}

TEST_F(ResultsReaderFileTest, LongLinesAcrossTheBuffersEnd) {
  std::string text;
  while (text.size() < 65000) text += "12345 1.234 1.300 \n";
  std::size_t short_lines = text.size() / 19;
  // 3422 short lines of 19 bytes fill 65018 bytes, so the long line lies across byte 65536.
  text += std::string(10000, '7') + "\nend\n" + std::string(3000, '8');  // the last one torn
  std::vector<Piece> got = read(text);
  ASSERT_EQ(got.size(), short_lines + 125 + 1);
  EXPECT_EQ(got[short_lines + 124], (Piece{std::string(80, '7'), true}));
  EXPECT_EQ(got.back(), (Piece{"end", true}));
}

TEST_F(ResultsReaderFileTest, RewindReadsFromTheTopAgain) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += std::to_string(i) + " 1.234 1.300 \n";
  write_whole(dir_ + "big.ZEL", text);
  ResultsReaderFile f;
  ASSERT_TRUE(f.open(dir_ + "big.ZEL"));
  ResultsLine line;
  for (int i = 0; i < 15000; ++i) ASSERT_TRUE(f.next(line));
  EXPECT_EQ(line.text, "14999 1.234 1.300 ");
  f.rewind();
  ASSERT_TRUE(f.next(line));
  EXPECT_EQ(line.text, "0 1.234 1.300 ");
  // One line has been read since the last rewind; without this one the count would be 19999.
  f.rewind();
  EXPECT_EQ(pieces(f).size(), 20000u);
}

TEST_F(ResultsReaderFileTest, OnlyNormalFilesOpenAndTheCaseFallsBack) {
  write_whole(dir_ + "TEST1.ZEL", "Zelotron Data File\n");
  std::filesystem::create_directory(dir_ + "folder.ZEL");
  ResultsReaderFile f;
  EXPECT_TRUE(f.open(dir_ + "test1.zel"));
  EXPECT_EQ(f.path(), dir_ + "TEST1.ZEL");
  EXPECT_FALSE(f.open(dir_ + "folder.ZEL"));
  // This device never ends and gives no newline, so a search for the end of a line in it would not
  // stop.
  EXPECT_FALSE(f.open("/dev/zero"));
  EXPECT_FALSE(f.open(dir_ + "missing.ZEL"));
  // The first open succeeded, so a failed one must also leave the earlier file closed.
  EXPECT_FALSE(f.is_open());
}

}  // namespace
}  // namespace zel
