#include <gtest/gtest.h>

#include <random>

#include "output/dot_matrix_decoder.h"
#include "output/dot_matrix_encoder.h"
#include "output/raster_output.h"

namespace zel {
namespace {

// A page with blank bands, solid areas and scattered dots in every colour
// the device has (and some it has not, which must be fitted).
IndexedBitmap sample_page(int w, int h, int colours, unsigned seed) {
  IndexedBitmap page(w, h, 0);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (y >= h / 3 && y < h / 3 + 9) continue;  // a blank band across the page
      const unsigned r = rng();
      if (r % 5 == 0) page.set(x, y, static_cast<std::uint8_t>(r / 5 % (colours + 4)));
      if (x < 3 && y % 7 < 4) page.set(x, y, 1);
    }
  }
  return page;
}

// What the paper should show: the page turned or not, in fitted colours.
std::uint8_t expected_dot(const IndexedBitmap& page, const DeviceMode& m, int r, int c) {
  const int v = m.rotated ? page.at(page.width - 1 - r, c) : page.at(c, r);
  const int f = fit_colour(v, m.colours);
  return static_cast<std::uint8_t>(f == m.paper ? 0 : (m.colours > 2 ? f : 1));
}

void expect_round_trip(const IndexedBitmap& page, const DeviceMode& m) {
  MemorySink out;
  ASSERT_EQ(encode_dot_matrix(page, m, out), PrinterStatus::Normal);
  const DotMatrixHead head = dot_matrix_head(m);
  const int rows = m.rotated ? page.width : page.height;
  const int cols = m.rotated ? page.height : page.width;
  auto paper = test::decode_dot_matrix(out.text(), head, m.colours > 2, rows, cols);
  ASSERT_EQ(paper.error, "") << m.driver << " " << m.base_mode;
  EXPECT_TRUE(paper.form_feed);
  int wrong = 0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      if (paper.at(r, c) != expected_dot(page, m, r, c) && ++wrong < 5)
        ADD_FAILURE() << m.driver << " " << m.base_mode << " dot " << r << "," << c << " is "
                      << int(paper.at(r, c)) << " not " << int(expected_dot(page, m, r, c));
  EXPECT_EQ(wrong, 0) << m.driver << " " << m.base_mode;
}

TEST(DotMatrixEncoderTest, EveryModeReadsBackAsThePage) {
  unsigned seed = 1;
  for (const DeviceMode& m : device_modes()) {
    if (m.family != DeviceFamily::Epson9 && m.family != DeviceFamily::Epson24 &&
        m.family != DeviceFamily::ProprinterX24)
      continue;
    // Sizes that end in the middle of a band and of a byte, and one dot.
    expect_round_trip(sample_page(61, 83, m.colours, ++seed), m);
    expect_round_trip(IndexedBitmap(1, 1, static_cast<std::uint8_t>(m.max_colour())), m);
  }
}

TEST(DotMatrixEncoderTest, LinesWiderThanAByteCountReadBack) {
  // Over 255 columns across the paper, turned and upright.
  expect_round_trip(sample_page(300, 700, 8, 99), *find_device_mode("EP24CLR", 17));
  expect_round_trip(sample_page(700, 100, 2, 98), *find_device_mode("X24", 3));
}

TEST(DotMatrixEncoderTest, CommandsAreThoseOfEachPrinter) {
  IndexedBitmap page(16, 16, 0);
  page.set(0, 0, 1);
  struct Case {
    const char* driver;
    int mode;
    std::string_view start;
    std::string_view graphics;  // the first graphics command's head
  } cases[] = {
      {"EP9PIN", 3, "\x1b@", "\x1b*\x00"},     // 60 dpi single density
      {"EP9PIN", 4, "\x1b@", "\x1b*\x01"},     // 120 dpi
      {"EP9PIN", 5, "\x1b@", "\x1b*\x03"},     // 240 dpi quadruple density
      {"EP24PIN", 4, "\x1b@", "\x1b*\x27"},    // 180 dpi, 24 pins
      {"EP24PIN", 3, "\x1b@", "\x1b*\x28"},    // 360 dpi
      {"X24", 2, "\r", "\x1b[g\x04\x00\x0b"},  // 180 dpi: one column of 3 bytes + 1
      {"X24", 3, "\r", "\x1b[g\x04\x00\x0c"},  // 360 dpi
  };
  for (const auto& c : cases) {
    const DeviceMode m = *find_device_mode(c.driver, c.mode);
    MemorySink out;
    ASSERT_EQ(encode_dot_matrix(page, m, out), PrinterStatus::Normal);
    const std::string_view s = out.text();
    EXPECT_TRUE(s.starts_with(c.start)) << c.driver << " " << c.mode;
    EXPECT_NE(s.find(std::string(c.graphics)), std::string_view::npos) << c.driver << " " << c.mode;
    EXPECT_EQ(s.find("\x1bJ\x00"), std::string_view::npos);
  }
}

TEST(DotMatrixEncoderTest, ABlankPageIsJustAFormFeedAndLongGapsAreFedInSteps) {
  const DeviceMode m = *find_device_mode("EP9PIN", 16);
  MemorySink blank;
  ASSERT_EQ(encode_dot_matrix(IndexedBitmap(m.width, m.height, 0), m, blank), PrinterStatus::Normal);
  EXPECT_EQ(blank.text(), std::string_view("\x1b@\f\x1b@", 5));

  // A dot at the page's far left is the last paper row: 9.99 inches down.
  IndexedBitmap page(m.width, m.height, 0);
  page.set(0, 5, 1);
  MemorySink out;
  ASSERT_EQ(encode_dot_matrix(page, m, out), PrinterStatus::Normal);
  auto paper = test::decode_dot_matrix(out.text(), dot_matrix_head(m), false, m.width, m.height);
  ASSERT_EQ(paper.error, "");
  EXPECT_EQ(paper.at(m.width - 1, 5), 1);
}

TEST(DotMatrixEncoderTest, ColourPassesGoLightRibbonFirstAndEndOnBlack) {
  const DeviceMode m = *find_device_mode("EP9CLR", 3);
  IndexedBitmap page(8, 8, 0);
  page.set(0, 0, 7);  // black
  page.set(1, 0, 4);  // yellow
  page.set(2, 0, 1);  // red
  MemorySink out;
  ASSERT_EQ(encode_dot_matrix(page, m, out), PrinterStatus::Normal);
  const std::string_view s = out.text();
  const auto yellow = s.find("\x1br\x04"), red = s.find("\x1br\x01"), black = s.rfind(std::string("\x1br\x00", 3));
  ASSERT_NE(yellow, std::string_view::npos);
  ASSERT_NE(red, std::string_view::npos);
  ASSERT_NE(black, std::string_view::npos);
  EXPECT_LT(yellow, red);
  EXPECT_LT(red, black);
}

// A sink that takes a few bytes and then fails, as a full disk does.
class FailingSink : public ByteSink {
 public:
  explicit FailingSink(std::size_t room) : room_(room) {}
  bool write(std::span<const std::uint8_t> b) override {
    if (b.size() > room_) {
      failed_ = true;
      room_ = 0;
      return false;
    }
    room_ -= b.size();
    return true;
  }
  PrinterStatus status() const override {
    return failed_ ? PrinterStatus::FileWriteError : PrinterStatus::Normal;
  }
  std::size_t room_;
  bool failed_ = false;
};

TEST(DotMatrixEncoderTest, AFailingDestinationStopsTheEncoderWithItsStatus) {
  const DeviceMode m = *find_device_mode("EP24PIN", 16);
  FailingSink out(100);
  EXPECT_EQ(encode_raster(IndexedBitmap(m.width, m.height, 1), m, out), PrinterStatus::FileWriteError);
}

}  // namespace
}  // namespace zel
