/*
 * Checks PCL output by decoding it again and comparing dots, command names and row lengths with
 * what the page and mode call for. sample_page() makes random pages, expected_dot() works out what
 * should be printed at a place, and the decoder supplies what was sent. names_of() reduces a
 * stream to its set-up and closing commands for comparison with fixed lists. The PackBits test
 * works on plain byte rows, without a page or mode.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "output/pcl_decoder.h"
#include "output/pcl_encoder.h"

namespace zel {
namespace {

bool is_pcl(const DeviceMode& m) {
  return m.family == DeviceFamily::LaserJet || m.family == DeviceFamily::DeskJet ||
         m.family == DeviceFamily::PaintJet || m.family == DeviceFamily::ThinkJet;
}

// About two dots in three stay 0. The modulus of colours + 9 also gives numbers past the colour
// list, so the encoder's fitting is put to use. One seed gives the same page on each run.
IndexedBitmap sample_page(int w, int h, int colours, unsigned seed) {
  IndexedBitmap page(w, h, 0);
  std::mt19937 rng(seed);
  for (auto& p : page.pixels)
    if (rng() % 3 == 0) p = static_cast<std::uint8_t>(rng() % (colours + 9));
  for (int x = 0; x < w; ++x) page.set(x, h / 2, 0);  // a row of paper
  return page;
}

// The value the printer should see at a dot: for colour devices the colour
// number's bits, for the others 1 for ink.
int expected_dot(const IndexedBitmap& page, const DeviceMode& m, int r, int c) {
  // On a turned page, printed row r is page column width - 1 - r, read from the top down. For a
  // page 45 wide, row 0 is column 44, so the right edge prints first.
  const int v = fit_colour(m.rotated ? page.at(page.width - 1 - r, c) : page.at(c, r), m.colours);
  if (m.colours > 2) return v;
  return v != m.paper ? 1 : 0;
}

TEST(PclEncoderTest, EveryModeReadsBackAsThePage) {
  // Goes up by one for each PCL mode, so modes get different pages while a failure can still be
  // repeated.
  unsigned seed = 7;
  for (const DeviceMode& m : device_modes()) {
    if (!is_pcl(m)) continue;
    // With the paper colour everywhere first: a PaintJet's white is all ones.
    for (const IndexedBitmap& page :
         {sample_page(45, 37, m.colours, ++seed), IndexedBitmap(45, 37, static_cast<std::uint8_t>(m.paper)),
          IndexedBitmap(1, 1, static_cast<std::uint8_t>(m.paper == 0 ? 1 : 0))}) {
      MemorySink out;
      ASSERT_EQ(encode_pcl(page, m, out), PrinterStatus::Normal);
      const int rows = page.width, cols = page.height;  // every PCL page is turned
      ASSERT_TRUE(m.rotated);
      auto raster = test::decode_pcl(out.text(), cols);
      ASSERT_EQ(raster.error, "") << m.driver << " " << m.base_mode;
      ASSERT_EQ(static_cast<int>(raster.rows.size()), rows) << m.driver << " " << m.base_mode;
      // Goes up at mismatches, and just the first three are reported, so a broken mode does not
      // print a message for each dot.
      int wrong = 0;
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
          if (raster.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] !=
                  expected_dot(page, m, r, c) &&
              ++wrong < 4)
            ADD_FAILURE() << m.driver << " " << m.base_mode << " at " << r << "," << c;
      // With 37 dots to a row, that is (37 + 7) / 8 = 5 bytes for each plane.
      if (m.family == DeviceFamily::PaintJet) {
        // Rows are sent whole: a short RGB row would print black.
        for (std::size_t n : raster.row_bytes) EXPECT_EQ(n, static_cast<std::size_t>((cols + 7) / 8));
      }
    }
  }
}

TEST(PclEncoderTest, PaintJetRowsEndInWhite) {
  const DeviceMode m = *find_device_mode("HPPJ", 19);
  MemorySink out;
  // Turned, this page prints as 4 rows of 13 dots, two bytes to a plane. Colour 7 has the bits of
  // all three planes set.
  ASSERT_EQ(encode_pcl(IndexedBitmap(4, 13, 7), m, out), PrinterStatus::Normal);
  std::string error;
  for (const auto& c : test::parse_pcl(out.text(), &error)) {
    if (!c.name.starts_with("*b") || c.data.empty()) continue;
    EXPECT_EQ(c.data, "\xff\xff") << c.name;  // 13 white dots and 3 white bits after them
  }
  EXPECT_EQ(error, "");
}

// Leaves out the raster data commands, so the list does not grow with the page, but keeps *b2M
// because it sets the compression.
std::vector<std::string> names_of(std::string_view s) {
  std::vector<std::string> names;
  std::string error;
  for (const auto& c : test::parse_pcl(s, &error))
    if (!c.name.starts_with("*b") || c.name.ends_with("M")) names.push_back(c.name);
  EXPECT_EQ(error, "");
  return names;
}

TEST(PclEncoderTest, EachPrinterGetsItsPageSetUpAndEnd) {
  struct Case {
    const char* driver;
    int mode;
    std::vector<std::string> names;
  } cases[] = {
      {"HPLJ2", 19, {"E", "&l2A", "&l0O", "&l0E", "*t300R", "*p0X", "*p150Y", "*r1A", "*rB", "E"}},
      {"HPLJA4", 17, {"E", "&l26A", "&l0O", "&l0E", "*t100R", "*p5X", "*p134Y", "*r1A", "*rB", "E"}},
      {"DJ500C", 16, {"E", "&l2A", "&l0O", "&l0E", "*t75R", "*r600S", "*r-3U", "*b2M", "*p0X",
                      "*p150Y", "*r1A", "*rB", "E"}},
      {"HPPJ", 19, {"E", "*t180R", "*r3U", "*r1440S", "*r0A", "*rB", "\f"}},
      {"HPPJ", 16, {"E", "*t90R", "*r1U", "*r720S", "*r0A", "*rB", "\f"}},
      {"HPTJ", 17, {"\r", "*r1280S", "*rA", "*rB", "\f"}},
      {"HPTJ", 16, {"\r", "*r640S", "*rA", "*rB", "\f"}},
  };
  for (const auto& c : cases) {
    const DeviceMode m = *find_device_mode(c.driver, c.mode);
    MemorySink out;
    // The page has the mode's full size and holds nothing but paper colour; whatever rows are sent
    // for it, names_of() drops them.
    ASSERT_EQ(encode_pcl(IndexedBitmap(m.width, m.height, static_cast<std::uint8_t>(m.paper)), m, out),
              PrinterStatus::Normal);
    EXPECT_EQ(names_of(out.text()), c.names) << c.driver << " " << c.mode;
  }
}

TEST(PclEncoderTest, LaserJetRowsLeaveOffTheirWhiteEnd) {
  const DeviceMode m = *find_device_mode("HPLJ2", 16);
  IndexedBitmap page(m.width, m.height, 0);
  page.set(m.width - 1, 0, 1);  // the first paper row's first dot
  MemorySink out;
  ASSERT_EQ(encode_pcl(page, m, out), PrinterStatus::Normal);
  auto raster = test::decode_pcl(out.text(), m.height);
  ASSERT_EQ(raster.error, "");
  // One plane to a row means one length for each printed row, and a turned page has as many rows
  // as the page is wide.
  ASSERT_EQ(raster.row_bytes.size(), static_cast<std::size_t>(m.width));
  EXPECT_EQ(raster.row_bytes[0], 1u);
  // A blank row sends no bytes, yet its command must still be there, or the rows after it would
  // move up the paper.
  EXPECT_EQ(raster.row_bytes[1], 0u);
  EXPECT_EQ(raster.rows[0][0], 1);
}

TEST(PackBitsTest, RowsComeBackWhole) {
  auto run = [](std::size_t n, std::uint8_t v) { return std::vector<std::uint8_t>(n, v); };
  std::vector<std::uint8_t> mixed;
  // Neighbouring values differ by 7, so this stretch has no repeats and must go out as literals,
  // more than the 128 one count can cover.
  for (int i = 0; i < 300; ++i) mixed.push_back(static_cast<std::uint8_t>(i * 7 % 256));
  mixed.insert(mixed.end(), 200, 0xAA);
  mixed.push_back(1);
  // The lengths 128 and 129 lie on either side of the longest run one count byte can give.
  std::vector<std::vector<std::uint8_t>> rows = {
      {}, {5}, {5, 5}, {1, 2}, run(128, 0), run(129, 0xFF), run(1000, 3), mixed,
  };
  for (const auto& row : rows) {
    std::vector<std::uint8_t> packed;
    pack_bits(row, packed);
    std::string error;
    EXPECT_EQ(test::unpack_bits(test::as_string_view(packed), &error), row) << row.size();
    EXPECT_EQ(error, "");
    // At worst a row grows by one count byte for each 128 literals begun. A 129-byte row may take
    // up to 129 + 1 + 1 = 131 bytes.
    EXPECT_LE(packed.size(), row.size() + row.size() / 128 + 1);
  }
  std::vector<std::uint8_t> packed;
  // 1000 is 7 x 128 + 104, which makes eight runs of two bytes.
  pack_bits(run(1000, 3), packed);
  EXPECT_EQ(packed.size(), 16u);  // eight runs of 128 and one of 104, two bytes each
}

}  // namespace
}  // namespace zel
