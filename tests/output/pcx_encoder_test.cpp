/*
 * Checks PCX pictures by reading them back and comparing them with the page they came from. The
 * PcxTest fixture encodes a page to a file, has ImageMagick turn it into raw RGB and compares that
 * with colours looked up in the mode's palette; without ImageMagick its tests are skipped. A 10000
 * x 10000 page goes through PcxRows instead, a small reader that decodes one row at a time. There
 * ImageMagick just confirms the size, if it is installed.
 */
#include <gtest/gtest.h>

#include "output/client_tools.h"
#include "output/pcx_encoder.h"
#include "output/raster_output.h"

namespace zel {
namespace {

class PcxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    identify_ = test::imagemagick("identify");
    convert_ = test::imagemagick("convert");
    if (identify_.empty() || convert_.empty()) GTEST_SKIP() << "ImageMagick is not installed";
  }

  std::string write(const IndexedBitmap& page, const DeviceMode& mode, const std::string& name) {
    MemorySink out;
    // EXPECT is used in these helpers because gtest's ASSERT macros return without a value, which
    // a function returning a string does not allow.
    EXPECT_EQ(encode_pcx(page, mode, out), PrinterStatus::Normal);
    const std::string path = folder_ / name;
    test::write_file(path, test::as_string(out.bytes));
    return path;
  }

  std::string identify(const std::string& path, const std::string& format, bool ping = false) {
    // Works on a copy, so one call's arguments do not stay behind for the next.
    auto argv = identify_;
    if (ping) argv.push_back("-ping");
    argv.insert(argv.end(), {"-format", format, path});
    auto r = test::run_program(argv);
    EXPECT_EQ(r.exit_status, 0) << r.output;
    return r.output;
  }

  // The picture as ImageMagick reads it: 8-bit RGB, row by row.
  std::string pixels(const std::string& path) {
    const std::string raw = folder_ / "pixels.rgb";
    auto argv = convert_;
    // The rgb: prefix asks for bare samples with no header, three bytes a pixel: a 37 x 11 picture
    // gives 1221 bytes that can be compared directly with rgb_of().
    argv.insert(argv.end(), {path, "-depth", "8", "rgb:" + raw});
    auto r = test::run_program(argv);
    EXPECT_EQ(r.exit_status, 0) << r.output;
    return test::read_file(raw);
  }

  // Builds the expected bytes. Colour numbers past the list go through fit_colour() before the
  // palette lookup, as the index would otherwise run off the mode's colours.
  static std::string rgb_of(const IndexedBitmap& page, const DeviceMode& m) {
    std::string s;
    for (std::uint8_t v : page.pixels) {
      const Rgb c = m.palette[static_cast<std::size_t>(fit_colour(v, m.colours))];
      s += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
    }
    return s;
  }

  test::TempFolder folder_;
  std::vector<std::string> identify_, convert_;
};

// Every colour of the list in stripes, and numbers past it.
IndexedBitmap colour_page(int w, int h, int colours) {
  // Stripes are three pixels wide and shift by five colours from row to row. With 16 colours the
  // numbers run up to 18, three past the list; with 256 there are none past it, since a pixel is
  // one byte.
  IndexedBitmap page(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      page.set(x, y, static_cast<std::uint8_t>((x / 3 + y * 5) % (colours == 256 ? 256 : colours + 3)));
  return page;
}

TEST_F(PcxTest, ImageMagickReadsEachColourCountAsSetUp) {
  // A width of 37 is not a multiple of 8, so one-bit planes end in a partly filled byte. The 1 x 1
  // pages are the smallest case.
  struct Case {
    int colours;
    int width, height;
  } cases[] = {
      {2, 37, 11}, {16, 37, 11}, {256, 37, 11}, {16, 640, 480}, {2, 1, 1}, {16, 1, 1}, {256, 1, 1},
  };
  for (const auto& c : cases) {
    const DeviceMode m = pcx_mode(static_cast<unsigned>(c.width), static_cast<unsigned>(c.height), c.colours);
    const IndexedBitmap page = colour_page(c.width, c.height, c.colours);
    const std::string path = write(page, m, "p" + std::to_string(c.colours) + ".pcx");
    EXPECT_EQ(identify(path, "%w %h"), std::to_string(c.width) + " " + std::to_string(c.height));
    // A picture of its colour list: the palette ImageMagick takes from it.
    EXPECT_TRUE(identify(path, "%r").starts_with("PseudoClass"));
    // The colour count is read from the verbose listing, so this call goes round the identify()
    // helper, which asks for a format of its own.
    auto argv = identify_;
    argv.insert(argv.end(), {"-verbose", path});
    EXPECT_NE(test::run_program(argv).output.find("Colormap entries: " + std::to_string(c.colours)),
              std::string::npos)
        << c.colours;
    EXPECT_EQ(pixels(path), rgb_of(page, m)) << c.colours << " colours " << c.width << "x" << c.height;
  }
}

TEST_F(PcxTest, BytesThatLookLikeCountsAndLongRunsReadBack) {
  // In PCX a byte of 0xC0 or more is a count in its low six bits, so a pixel of that value needs a
  // count even when it stands alone: 0xC5 is stored as 0xC1 0xC5. A count ends at 63, so 300 equal
  // pixels take four runs of 63 and one of 48.
  const DeviceMode m = pcx_mode(300, 4, 256);
  IndexedBitmap page(300, 4, 0);
  for (int x = 0; x < 300; ++x) {
    page.set(x, 0, 0xC0);                                          // one long run of a "count"
    page.set(x, 1, static_cast<std::uint8_t>(0xC0 + x % 64));      // single "counts"
    page.set(x, 2, static_cast<std::uint8_t>(x < 200 ? 5 : 0xFF));  // runs over 63
    page.set(x, 3, static_cast<std::uint8_t>(x));
  }
  EXPECT_EQ(pixels(write(page, m, "counts.pcx")), rgb_of(page, m));
}

TEST_F(PcxTest, AnOddColourCountPrintsWith16Colours) {
  const DeviceMode m = pcx_mode(20, 10, 8);  // from a hand-edited ZEL.INI
  const IndexedBitmap page = colour_page(20, 10, 16);
  const std::string path = write(page, m, "eight.pcx");
  EXPECT_EQ(identify(path, "%w %h"), "20 10");
  // The page also holds colours above 8, so the expected bytes come from the 16-colour mode's
  // palette and fitting.
  EXPECT_EQ(pixels(path), rgb_of(page, pcx_mode(20, 10, 16)));
}

TEST_F(PcxTest, AWideShortPictureReadsBack) {
  // At 16 colours a row this wide is four planes of 1250 bytes, 5000 in all.
  const DeviceMode m = pcx_mode(10000, 3, 16);
  const IndexedBitmap page = colour_page(10000, 3, 16);
  EXPECT_EQ(pixels(write(page, m, "wide.pcx")), rgb_of(page, m));
}

// Reads a PCX picture's rows back one at a time: the tests' check of a
// picture too large to hand to ImageMagick here.
struct PcxRows {
  // Takes the size from the header, where the last column and row are stored, hence the + 1; it
  // counts on the picture starting at 0,0. The row data begins after the 128-byte header. The
  // reader keeps a view, so the bytes must outlive it.
  explicit PcxRows(std::string_view f) : file(f) {
    auto u16 = [&](std::size_t at) {
      // Low byte first. The casts to unsigned char keep bytes above 0x7F from turning negative.
      return static_cast<unsigned>(static_cast<unsigned char>(f[at])) |
             static_cast<unsigned>(static_cast<unsigned char>(f[at + 1])) << 8;
    };
    width = static_cast<int>(u16(8)) + 1;
    height = static_cast<int>(u16(10)) + 1;
    planes = static_cast<unsigned char>(f[65]);
    bpl = u16(66);
    at = 128;
  }
  // The next row's planes, or empty at a broken run.
  std::vector<std::uint8_t> next() {
    std::vector<std::uint8_t> row;
    // A row is its planes one after another, so plane k starts at k * bpl.
    const std::size_t want = static_cast<std::size_t>(bpl) * static_cast<std::size_t>(planes);
    while (row.size() < want && at < file.size()) {
      const auto b = static_cast<unsigned char>(file[at++]);
      if (b >= 0xC0) {
        if (at >= file.size()) return {};
        row.insert(row.end(), b & 0x3F, static_cast<std::uint8_t>(file[at++]));
      } else {
        row.push_back(b);
      }
    }
    // A run that crosses the end of the row makes it too long, and a file that ends early leaves
    // it too short; both come back empty.
    if (row.size() != want) return {};
    return row;
  }
  std::string_view file;
  int width = 0, height = 0, planes = 0;
  unsigned bpl = 0;
  std::size_t at = 0;
};

TEST(PcxLargeTest, A10000By10000PictureIsEncodedRowByRow) {
  const DeviceMode m = pcx_mode(10000, 10000, 16);
  ASSERT_TRUE(raster_page_fits(m.width, m.height));
  IndexedBitmap page(m.width, m.height, 15);
  for (int y = 0; y < m.height; y += 97)
    for (int x = 0; x < m.width; ++x) page.set(x, y, static_cast<std::uint8_t>(y % 16));
  MemorySink out;
  ASSERT_EQ(encode_pcx(page, m, out), PrinterStatus::Normal);
  // Unpacked, 10000 rows of 4 x 1250 bytes would be 50 million bytes.
  EXPECT_LT(out.bytes.size(), 4'000'000u);  // runs, not a copy of the page

  PcxRows rows(out.text());
  ASSERT_EQ(rows.width, 10000);
  ASSERT_EQ(rows.height, 10000);
  ASSERT_EQ(rows.planes, 4);
  ASSERT_EQ(rows.bpl, 1250u);
  for (int y = 0; y < rows.height; ++y) {
    auto row = rows.next();
    ASSERT_FALSE(row.empty()) << "row " << y;
    // Each row has a single colour, so its first pixel stands for the whole row and one byte from
    // each plane is enough to check. Row 97 has colour 97 % 16 = 1: plane 0 holds 0xFF and the
    // other three 0x00.
    const int v = page.at(0, y);
    for (int k = 0; k < 4; ++k)
      ASSERT_EQ(row[static_cast<std::size_t>(k) * 1250 + 777], (v >> k) & 1 ? 0xFF : 0x00) << y;
  }
  // The last row must end exactly at the end of the file, with nothing left over.
  EXPECT_EQ(rows.at, out.bytes.size());

  auto identify = test::imagemagick("identify");
  if (identify.empty()) return;
  test::TempFolder folder;
  test::write_file(folder / "big.pcx", test::as_string(out.bytes));
  // With -ping, identify reports the size without loading the pixels, which matters for a picture
  // this large.
  identify.insert(identify.end(), {"-ping", "-format", "%w %h", folder / "big.pcx"});
  EXPECT_EQ(test::run_program(identify).output, "10000 10000");
}

TEST(PcxLargeTest, PagesAFileCannotDescribeAreRefused) {
  MemorySink out;
  // A row of 65535 one-byte pixels rounds up to the even length PCX asks for, 65536, one more than
  // its 16-bit bytes-per-line field can hold. The refusal has to come before anything is written,
  // so the sink stays empty.
  EXPECT_EQ(encode_pcx(IndexedBitmap(65535, 1), pcx_mode(65535, 1, 256), out),
            PrinterStatus::FileWriteError);
  EXPECT_TRUE(out.bytes.empty());
}

}  // namespace
}  // namespace zel
