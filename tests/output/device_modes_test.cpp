#include <gtest/gtest.h>

#include <set>

#include "output/device_modes.h"
#include "output/print_destination.h"
#include "output/printer_status.h"
#include "output/raster_output.h"

namespace zel {
namespace {

// Every driver name and base mode the printer selection can store.
TEST(DeviceModesTest, EveryChoiceOfThePrinterSelectionHasItsDevice) {
  struct Choice {
    const char* driver;
    std::set<int> modes;
  } choices[] = {
      {"EP9PIN", {16, 17, 18, 3, 4, 5}}, {"EP9CLR", {16, 17, 18, 3, 4, 5}},
      {"EP24PIN", {16, 17, 18, 3, 4, 5}}, {"EP24CLR", {16, 17, 18, 3, 4, 5}},
      {"HPLJ2", {16, 17, 18, 19}},       {"HPLJA4", {16, 17, 18, 19}},
      {"DJ500C", {16, 17, 18, 19, 20, 21, 22, 23}},
      {"HPPJ", {16, 17, 18, 19}},        {"HPTJ", {16, 17}},
      {"HP7475", {16, 17, 18, 19, 20, 21, 22}},
      {"HP7585", {16, 17, 18, 19, 20, 21, 22, 23}},
      {"X24", {16, 17, 2, 3}},           {"PSBGI", {16, 17, 18, 19}},
  };
  std::size_t total = 0;
  for (const auto& c : choices) {
    for (int m : c.modes) {
      auto d = find_device_mode(c.driver, m);
      ASSERT_TRUE(d) << c.driver << " " << m;
      EXPECT_EQ(d->base_mode, m);
      EXPECT_GT(d->width, 0);
      EXPECT_GT(d->height, 0);
      EXPECT_EQ(d->palette.size(), static_cast<std::size_t>(d->colours)) << c.driver << " " << m;
      EXPECT_TRUE(d->paper >= 0 && d->paper < d->colours);
      ++total;
    }
  }
  EXPECT_EQ(total, device_modes().size()) << "a device the selection cannot choose";
}

TEST(DeviceModesTest, PagesFollowTheirResolutionsAndPaper) {
  struct Case {
    const char* driver;
    int mode;
    int width, height;
    int dpi_x, dpi_y;
    bool rotated;
    int colours;
  } cases[] = {
      // Dot matrix: 8 x 10 inches turned on narrow paper, 13.6 x 10 upright on wide.
      {"EP9PIN", 16, 720, 480, 72, 60, true, 2},
      {"EP9CLR", 18, 2160, 1920, 216, 240, true, 8},
      {"EP9PIN", 3, 816, 720, 60, 72, false, 2},
      {"EP24PIN", 18, 1800, 2880, 180, 360, true, 2},
      {"EP24CLR", 5, 4896, 3600, 360, 360, false, 8},
      {"X24", 3, 4896, 1800, 360, 180, false, 2},
      // Page printers: 10 x 8 inches on letter, 10.8 x 7.76 on A4, turned.
      {"HPLJ2", 19, 3000, 2400, 300, 300, true, 2},
      {"HPLJA4", 16, 810, 582, 75, 75, true, 2},
      {"DJ500C", 22, 1620, 1164, 150, 150, true, 8},
      {"HPPJ", 17, 900, 720, 90, 90, true, 8},
      {"HPTJ", 17, 960, 1280, 96, 192, true, 2},
      // Vector pages: plotter units and decipoints.
      {"HP7475", 16, 10000, 7200, 1016, 1016, false, 7},
      {"HP7475", 20, 10160, 7920, 1016, 1016, false, 2},
      {"HP7585", 23, 42800, 32800, 1016, 1016, false, 9},
      {"PSBGI", 17, 7200, 5760, 720, 720, true, 16},
      {"PSBGI", 18, 7776, 5616, 720, 720, true, 2},
  };
  for (const auto& c : cases) {
    auto d = find_device_mode(c.driver, c.mode);
    ASSERT_TRUE(d) << c.driver;
    EXPECT_EQ(d->width, c.width) << c.driver << " " << c.mode;
    EXPECT_EQ(d->height, c.height) << c.driver << " " << c.mode;
    EXPECT_EQ(d->dpi_x, c.dpi_x) << c.driver << " " << c.mode;
    EXPECT_EQ(d->dpi_y, c.dpi_y) << c.driver << " " << c.mode;
    EXPECT_EQ(d->rotated, c.rotated) << c.driver << " " << c.mode;
    EXPECT_EQ(d->colours, c.colours) << c.driver << " " << c.mode;
  }
}

TEST(DeviceModesTest, TheHighResolutionRulesSeeThe300DpiAnd150DpiPages) {
  auto lj300 = *find_device_mode("HPLJ2", 19);
  EXPECT_TRUE(lj300.max_x() > 2998 && lj300.max_y() > 2398);
  auto lj150 = *find_device_mode("HPLJ2", 18);
  EXPECT_FALSE(lj150.max_x() > 2998 && lj150.max_y() > 2398);
  EXPECT_TRUE(lj150.max_x() > 1498 && lj150.max_y() > 1198);
  auto lj100 = *find_device_mode("HPLJ2", 17);
  EXPECT_FALSE(lj100.max_x() > 1498 && lj100.max_y() > 1198);
}

TEST(DeviceModesTest, TheStoredModeCarriesTheDestinationAndThePrintBoxFlag) {
  // printer=HPLJA4 49 0: 100 dpi A4 on LPT2.
  auto d = find_device_mode("HPLJA4", 49);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->base_mode, 17);
  EXPECT_EQ(d->dpi_x, 100);
  EXPECT_EQ(printer_port_of(49), PrinterPort::Lpt2);
  // EP9CLR 11: 120x144 wide carriage on COM1.
  d = find_device_mode("EP9CLR", 11);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->base_mode, 3);
  EXPECT_EQ(printer_port_of(11), PrinterPort::Com1);
  EXPECT_EQ(printer_port_of(19 + 40), PrinterPort::Com2);
  EXPECT_EQ(printer_port_of(19), PrinterPort::Lpt1);
  // The print box sets 0x40 before the printer view is made.
  d = find_device_mode("PSBGI", 19 | 0x40);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->base_mode, 19);
  EXPECT_EQ(printer_port_of(19 | 0x40), PrinterPort::Lpt1);
}

TEST(DeviceModesTest, UnfinishedOrUnknownChoicesHaveNoDevice) {
  EXPECT_FALSE(find_device_mode("HP7475", 0));  // Esc at a pen question
  EXPECT_FALSE(find_device_mode("HPPJ", 2));    // a colour mode without its +15
  EXPECT_FALSE(find_device_mode("EP9PIN", 19));
  EXPECT_FALSE(find_device_mode("", 16));
  EXPECT_FALSE(find_device_mode("LASER", 16));
  EXPECT_FALSE(find_device_mode("HPLJ2", -1));
}

TEST(DeviceModesTest, PcxTakesTheSetUpAndAnOddColourCountPrintsIn16) {
  auto m = pcx_mode(800, 600, 256);
  EXPECT_EQ(m.family, DeviceFamily::Pcx);
  EXPECT_EQ(m.width, 800);
  EXPECT_EQ(m.height, 600);
  EXPECT_EQ(m.colours, 256);
  EXPECT_EQ(pcx_mode(640, 480, 8).colours, 16);
  EXPECT_EQ(pcx_mode(640, 480, 0).colours, 16);
  EXPECT_EQ(pcx_mode(640, 480, 2).colours, 2);
  auto defaults = pcx_mode(0, 0, 16);
  EXPECT_EQ(defaults.width, 640);
  EXPECT_EQ(defaults.height, 480);
  // The list as the set-up shows it: 1 Blue, 12 Light red, 15 White.
  EXPECT_EQ(m.palette[1], (Rgb{0, 0, 170}));
  EXPECT_EQ(m.palette[12], (Rgb{255, 85, 85}));
  EXPECT_EQ(m.palette[15], (Rgb{255, 255, 255}));
  EXPECT_EQ(pcx_mode(10, 10, 16).palette[7], (Rgb{0, 0, 0}));  // "7 Black"
  EXPECT_EQ(pcx_mode(10, 10, 2).palette[1], (Rgb{255, 255, 255}));
}

TEST(DeviceModesTest, ColoursOutsideTheListAreFittedIntoIt) {
  struct Case {
    int colour, colours, fitted;
  } cases[] = {
      {0, 2, 0},   {1, 2, 1},   {15, 2, 1},   {-3, 2, 1},  // mono: anything but 0 is ink
      {7, 8, 7},   {15, 8, 7},  {27, 8, 3},   {-1, 8, 7},  // a PaintJet background of 15 is white
      {15, 16, 15}, {16, 16, 0}, {255, 256, 255}, {300, 256, 44},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fit_colour(c.colour, c.colours), c.fitted) << c.colour << " of " << c.colours;
}

TEST(PrinterStatusTest, TextsAndStatistics) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {
      {0, "BGIPRT: Normal completion"},   {16, "BGIPRT: Insufficient memory"},
      {17, "BGIPRT: File write error"},   {18, "BGIPRT: File open error"},
      {19, "BGIPRT: Printer has no paper"}, {20, "BGIPRT: Printer i/o error"},
      {21, "BGIPRT: Printer is offline"}, {22, "BGIPRT: User aborted plot"},
      {-1, "BGIPRT: No status available"}, {23, "BGIPRT: Unknown condition"},
      {1, "BGIPRT: Unknown condition"},
  };
  for (const auto& c : cases) EXPECT_EQ(printer_status_text(c.code), c.text);
  EXPECT_EQ(plot_statistics_text({1234, 2344, 1}),
            "Plot statistics: 1234 objects plotted, 2344K raster buffer, 1 raster pass(es)\n");
  IndexedBitmap page(3000, 2400);
  auto s = raster_statistics(page, 77);
  EXPECT_EQ(s.objects_plotted, 77);
  EXPECT_EQ(s.raster_buffer_k, 7032);
  EXPECT_EQ(s.raster_passes, 1u);
}

TEST(RasterOutputTest, PagesBeyondTheBufferAreRefusedBeforeDrawing) {
  EXPECT_TRUE(raster_page_fits(1, 1));
  EXPECT_TRUE(raster_page_fits(10000, 10000));
  EXPECT_TRUE(raster_page_fits(4896, 3600));
  EXPECT_FALSE(raster_page_fits(65535, 65535));
  EXPECT_FALSE(raster_page_fits(65535, 1));  // past what a PCX header holds
  EXPECT_FALSE(raster_page_fits(0, 480));
  MemorySink out;
  EXPECT_EQ(encode_raster(IndexedBitmap{}, pcx_mode(640, 480, 16), out),
            PrinterStatus::InsufficientMemory);
}

}  // namespace
}  // namespace zel
