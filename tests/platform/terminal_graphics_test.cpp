// Asking the terminal for its graphics, and the sixel and kitty encoders.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/terminal_graphics.h"
#include "platform/terminal_keys.h"
#include "client_tools.h"

namespace zel {
namespace {

Key ch(char c) { return key_for_char(static_cast<unsigned char>(c)); }

TEST(TerminalGraphicsTest, RepliesTellWhatTheTerminalHas) {
  struct Case {
    std::vector<std::string> replies;
    bool kitty, sixel;
    int width_px, height_px;
  } cases[] = {
      {{"\x1b[?62;22c"}, false, false, 0, 0},                       // plain VT220 class
      {{"\x1b[?62;4;9;22c"}, false, true, 0, 0},                    // sixel among the rest
      {{"\x1b[?4;6c"}, false, false, 0, 0},                         // 4 as the class is not sixel
      {{"\x1b_Gi=31;OK\x1b\\", "\x1b[?62;c"}, true, false, 0, 0},  // kitty
      {{"\x1b_Gi=31;ENOTSUPPORTED:x\x1b\\", "\x1b[?62c"}, false, false, 0, 0},
      {{"\x1b[4;600;800t", "\x1b[?65;4c"}, false, true, 800, 600},
      {{"\x1b[4;0;0t", "\x1b[?1;2c"}, false, false, 0, 0},
      {{}, false, false, 0, 0},  // no answer at all
  };
  for (const auto& c : cases) {
    TerminalGraphics g = parse_graphics_replies(c.replies);
    std::string what = c.replies.empty() ? "none" : c.replies.back();
    EXPECT_EQ(g.kitty, c.kitty) << what;
    EXPECT_EQ(g.sixel, c.sixel) << what;
    EXPECT_EQ(g.width_px, c.width_px) << what;
    EXPECT_EQ(g.height_px, c.height_px) << what;
  }
  // The query asks the device attributes last, so that their answer ends it.
  std::string q = graphics_query();
  EXPECT_EQ(q.substr(q.size() - 3), "\x1b[c");
  EXPECT_EQ(q.rfind("\x1b_G", 0), 0u);
}

// A terminal on pipes: what the program writes, and what the terminal sends.
class PipeTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(to_program_), 0);
    ASSERT_EQ(pipe(from_program_), 0);
    fcntl(from_program_[0], F_SETFL, O_NONBLOCK);
    keys_ = std::make_unique<TerminalKeys>(to_program_[0], true, from_program_[1]);
  }
  void TearDown() override {
    keys_.reset();
    for (int fd : {to_program_[0], to_program_[1], from_program_[0], from_program_[1]}) close(fd);
  }
  void terminal_sends(const std::string& bytes) {
    ASSERT_EQ(write(to_program_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string program_wrote() {
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(from_program_[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    return out;
  }
  std::vector<Key> keys_typed() {
    std::vector<Key> k;
    while (keys_->key_waiting()) k.push_back(keys_->read_key());
    return k;
  }

  int to_program_[2]{}, from_program_[2]{};
  std::unique_ptr<TerminalKeys> keys_;
};

TEST_F(PipeTerminal, ATerminalThatDoesNotAnswerTimesOutAndKeepsTheKeys) {
  terminal_sends("ab\x1b[B");  // typed before the question
  std::vector<std::string> replies = keys_->ask_terminal(graphics_query(), 60'000);
  EXPECT_TRUE(replies.empty());
  EXPECT_EQ(program_wrote(), graphics_query());
  EXPECT_EQ(keys_typed(), (std::vector<Key>{ch('a'), ch('b'), keys::DOWN}));
  TerminalGraphics g = parse_graphics_replies(replies);
  EXPECT_FALSE(g.kitty || g.sixel);
  terminal_sends("c");  // and keys go on as before
  EXPECT_EQ(keys_typed(), std::vector<Key>{ch('c')});
}

TEST_F(PipeTerminal, RepliesAreTakenOutOfTheKeysTypedAroundThem) {
  terminal_sends(std::string("x\x1b_Gi=31;OK\x1b\\") + "\x1b[A" + "\x1b[4;480;640t" + "y" +
                 "\x1b[?62;4;22c" + "z\x1b");
  std::vector<std::string> replies = keys_->ask_terminal(graphics_query(), 5'000'000);
  ASSERT_EQ(replies.size(), 3u);
  TerminalGraphics g = parse_graphics_replies(replies);
  EXPECT_TRUE(g.kitty);
  EXPECT_TRUE(g.sixel);
  EXPECT_EQ(g.width_px, 640);
  EXPECT_EQ(g.height_px, 480);
  // The Esc at the end comes out as the Esc key once nothing follows it.
  EXPECT_EQ(keys_typed(), (std::vector<Key>{ch('x'), keys::UP, ch('y'), ch('z'), keys::ESC}));
}

TEST(SixelTest, EachBandHasEveryColourItUses) {
  Picture p;
  p.palette = two_colour_palette();
  p.bitmap = IndexedBitmap(3, 6, 0);
  for (int y = 0; y < 6; ++y) p.bitmap.at(0, y) = 1;  // a white left column
  EXPECT_EQ(sixel_image(p, 3, 6),
            "\x1bP0;1;0q\"1;1;3;6#0;2;0;0;0#1;2;100;100;100"
            "#0?~~$#1~?" "?-"
            "\x1b\\");
  // Scaled up, by nearest pixel: twice as wide, two bands high; runs packed.
  EXPECT_EQ(sixel_image(p, 6, 12),
            "\x1bP0;1;0q\"1;1;6;12#0;2;0;0;0#1;2;100;100;100"
            "#0?" "?!4~$#1~~!4?-"
            "#0?" "?!4~$#1~~!4?-"
            "\x1b\\");
  // A band of fewer than six rows sets only its own bits.
  p.bitmap = IndexedBitmap(1, 7, 1);
  EXPECT_EQ(sixel_image(p, 1, 7),
            "\x1bP0;1;0q\"1;1;1;7#0;2;0;0;0#1;2;100;100;100#1~-#1@-\x1b\\");
}

TEST(SixelTest, ImageMagickReadsItBackPixelForPixel) {
  std::string convert = find_program("convert");
  if (convert.empty()) GTEST_SKIP() << "no ImageMagick here";
  Picture p;
  p.palette = pc_palette();
  p.bitmap = IndexedBitmap(37, 20, 0);  // bands of 6 rows and a short one
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 37; ++x) p.bitmap.at(x, y) = static_cast<std::uint8_t>((x / 3 + y) % 16);
  auto dir = std::filesystem::temp_directory_path() / ("zel-sixel-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string six = (dir / "p.six").string(), png = (dir / "p.png").string();
  std::ofstream(six, std::ios::binary) << sixel_image(p, 37, 20);
  ASSERT_EQ(std::system((convert + " " + six + " " + png + " 2>/dev/null").c_str()), 0);
  Rendered r(png);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.width(), 37);
  ASSERT_EQ(r.height(), 20);
  int differ = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 37; ++x) {
      Rgb want = p.palette[p.bitmap.at(x, y)], got = r.at(x, y);
      // Sixel colours are whole percents.
      differ += std::abs(want.r - got.r) > 3 || std::abs(want.g - got.g) > 3 ||
                std::abs(want.b - got.b) > 3;
    }
  EXPECT_EQ(differ, 0);
  std::filesystem::remove_all(dir);
}

std::string unbase64(const std::string& in) {
  static const std::string A = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned v = 0;
  int bits = 0;
  for (char c : in) {
    if (c == '=') break;
    v = (v << 6) | static_cast<unsigned>(A.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((v >> bits) & 0xFF);
    }
  }
  return out;
}

TEST(KittyTest, APngInQuietChunksOverTheCellsGiven) {
  Picture p;
  p.palette = pc_palette();
  p.bitmap = IndexedBitmap(320, 200, 0);
  std::uint32_t noise = 1;
  for (auto& px : p.bitmap.pixels) {  // noise, which does not compress
    noise = noise * 1664525 + 1013904223;
    px = static_cast<std::uint8_t>(noise >> 28);
  }
  std::string k = kitty_image(p, 40, 12);
  ASSERT_EQ(k.rfind("\x1b_Ga=T,f=100,q=2,C=1,c=40,r=12,m=1;", 0), 0u);
  std::string data;
  std::size_t pos = 0, chunks = 0;
  bool last = false;
  while (pos < k.size()) {
    ASSERT_FALSE(last) << "data after the last chunk";
    ASSERT_EQ(k.compare(pos, 3, "\x1b_G"), 0);
    std::size_t semi = k.find(';', pos), end = k.find("\x1b\\", pos);
    ASSERT_NE(end, std::string::npos);
    std::string keys = k.substr(pos + 3, semi - pos - 3);
    last = keys.find("m=0") != std::string::npos;
    std::string chunk = k.substr(semi + 1, end - semi - 1);
    EXPECT_LE(chunk.size(), 4096u);
    data += chunk;
    pos = end + 2;
    ++chunks;
  }
  EXPECT_TRUE(last);
  EXPECT_GT(chunks, 1u);
  EXPECT_EQ(unbase64(data).substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(kitty_delete(), "\x1b_Ga=d,d=A,q=2\x1b\\");
}

TEST(FitPictureTest, AsLargeAsFitsAtItsShape) {
  struct Case {
    double aspect;
    int area_w, area_h, w, h;
  } cases[] = {
      {4.0 / 3, 800, 600, 800, 600}, {4.0 / 3, 1000, 600, 800, 600},
      {4.0 / 3, 800, 1000, 800, 600}, {2.0, 100, 100, 100, 50}, {0, 400, 300, 400, 300},
  };
  for (const auto& c : cases) {
    int w = 0, h = 0;
    fit_picture(c.aspect, c.area_w, c.area_h, w, h);
    EXPECT_EQ(w, c.w) << c.area_w << "x" << c.area_h;
    EXPECT_EQ(h, c.h) << c.area_w << "x" << c.area_h;
  }
}

}  // namespace
}  // namespace zel
