/*
 * Drives the printer devices through the general drawing interface and checks what they hold, send
 * and report. A device is made from a mode and a target, drawn on, and then sent off by finish();
 * print_output() gives access to its status and statistics. Raster devices are checked by their
 * pixels, vector devices by the PostScript or HP-GL text they write. Null targets serve the tests
 * that look at the device alone, and a temporary folder those that read the output back.
 */
#include "output/printer_device.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "output/client_tools.h"
#include "output/hpgl_writer.h"
#include "output/postscript_writer.h"
#include "platform/image_device.h"
#include "platform/print_job.h"
#include "platform/recording_device.h"

namespace zel {
namespace {

PrintTarget file_target(const std::string& path) { return {TargetKind::File, path, {}}; }

// The paper colour is read at (0, 0) before anything is drawn. The line then runs along row 5 from
// 0 to 20, so (10, 5) has to show the ink without any colour having been set.
TEST(PrinterDeviceTest, PagesStartAsPaperAndDrawInInk) {
  struct Case {
    DeviceMode mode;
    int paper, ink;
  } cases[] = {
      {*find_device_mode("HPLJ2", 16), 0, 1},
      {*find_device_mode("EP9CLR", 3), 0, 7},   // the Epson list's black
      {*find_device_mode("HPPJ", 17), 7, 0},    // the PaintJet's white paper, black 0
      {pcx_mode(64, 48, 2), 1, 0},              // a picture starts white, drawn in black
      {pcx_mode(64, 48, 16), 15, 0},
      {*find_device_mode("HP7585", 16), 0, 1},  // pen 1
      {*find_device_mode("PSBGI", 17), 0, 15},  // full black of 16 greys
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode.driver) + " " + std::to_string(c.mode.base_mode));
    EXPECT_EQ(ink_colour(c.mode), c.ink);
    auto d = make_printer_device(c.mode, {TargetKind::Null, {}, {}});
    EXPECT_EQ(d->width(), c.mode.width);
    EXPECT_EQ(d->height(), c.mode.height);
    EXPECT_EQ(d->max_colour(), c.mode.colours - 1);
    EXPECT_EQ(d->colour(), c.ink);
    // Only a device that keeps pixels can be read back, so the paper column counts where this cast
    // succeeds.
    if (auto* raster = dynamic_cast<ImageDevice*>(d.get())) {
      EXPECT_EQ(raster->index_at(0, 0), c.paper);
      d->line(0, 5, 20, 5);
      EXPECT_EQ(raster->index_at(10, 5), c.ink);
    }
    // Drawing alone does not settle a status; that comes with finish().
    EXPECT_EQ(print_output(*d)->print_status(), PrinterStatus::NoStatus);
  }
  // Pixels as wide as they are high, whatever the resolution.
  EXPECT_EQ(device_shape(*find_device_mode("HPTJ", 17)).aspect, (AspectRatio{20000, 10000}));
  EXPECT_EQ(device_shape(*find_device_mode("HPLJ2", 19)).aspect, (AspectRatio{10000, 10000}));
  RecordingDevice screen;
  // A device that is no printer yields a null pointer, which callers have to test before using it.
  EXPECT_EQ(print_output(screen), nullptr);
}

TEST(PrinterDeviceTest, NothingLeavesBeforeFinishAndADroppedPageLeavesTheFile) {
  test::TempFolder folder;
  // One raster and one vector device, since both have to hold their output back. They share one
  // path, and the file is written anew for each, so the second round does not see the first one's
  // page.
  for (const DeviceMode& mode : {pcx_mode(64, 48, 16), *find_device_mode("PSBGI", 16)}) {
    const std::string path = folder / "ZEL.OUT";
    test::write_file(path, "the user's file");
    {
      // The inner scope destroys the device without finish(), as when the user gives up a page.
      auto d = make_printer_device(mode, file_target(path));
      d->line(0, 0, 30, 30);
      d->out_text_xy(5, 5, "1.2V");
      EXPECT_EQ(test::read_file(path), "the user's file");
    }  // never printed
    EXPECT_EQ(test::read_file(path), "the user's file") << mode.driver;
    auto d = make_printer_device(mode, file_target(path));
    d->line(0, 0, 30, 30);
    EXPECT_TRUE(d->finish());
    EXPECT_EQ(print_output(*d)->print_status(), PrinterStatus::Normal);
    EXPECT_NE(test::read_file(path), "the user's file") << mode.driver;
    // A repeated finish() reports the first success again.
    EXPECT_TRUE(d->finish());  // once only
  }
  // A single entry shows that no temporary file stays beside the output, neither from the dropped
  // pages nor from the printed ones.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(PrinterDeviceTest, AJobThatFailsSaysWhyAndNeverSucceeds) {
  test::TempFolder folder;
  // A path in a missing folder fails on opening, while /dev/full opens and then refuses what is
  // written to it, so the two file errors can be told apart. A serial port that cannot be opened
  // counts as a printer error, not a file error.
  struct Case {
    DeviceMode mode;
    PrintTarget target;
    PrinterStatus status;
  } cases[] = {
      {*find_device_mode("HPLJ2", 16), file_target(folder / "gone/VEREVI.PRN"), PrinterStatus::FileOpenError},
      {*find_device_mode("HP7475", 16), file_target(folder / "gone/VEREVI.PRN"), PrinterStatus::FileOpenError},
      {*find_device_mode("EP9PIN", 16), file_target("/dev/full"), PrinterStatus::FileWriteError},
      {*find_device_mode("PSBGI", 18), file_target("/dev/full"), PrinterStatus::FileWriteError},
      {*find_device_mode("X24", 16), {TargetKind::SerialPort, "/dev/ttyS-none", {}}, PrinterStatus::PrinterIoError},
      // A page no memory holds is refused without drawing.
      {pcx_mode(65534, 65534, 256), file_target(folder / "BIG.PCX"), PrinterStatus::InsufficientMemory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode.driver) + " " + std::to_string(c.mode.base_mode));
    auto d = make_printer_device(c.mode, c.target);
    d->bar(0, 0, 40, 40, 1);
    // Takes the code left by making the device and drawing, so that the one read after finish()
    // belongs to finish().
    d->result();
    EXPECT_FALSE(d->finish());
    EXPECT_EQ(print_output(*d)->print_status(), c.status);
    const int code = d->result();
    EXPECT_EQ(code, GR_IO_ERROR);
    EXPECT_NE(d->error_text(code).find(printer_status_text(c.status)), std::string::npos);
  }
  // 65534 * 65534 is 4,294,705,156 pixels, just under 2^32. The refusal has to come before the
  // file is created.
  EXPECT_FALSE(std::filesystem::exists(folder / "BIG.PCX"));
  EXPECT_FALSE(std::filesystem::exists(folder / "gone"));
}

TEST(PrinterDeviceTest, StatisticsCountWhatWasDrawn) {
  auto raster = make_printer_device(*find_device_mode("HPLJ2", 16), {TargetKind::Null, {}, {}});
  const Point poly[] = {{0, 0}, {10, 0}, {10, 10}};
  raster->polyline(poly);
  raster->circle(50, 50, 5);
  raster->bar(1, 1, 3, 3, 1);
  raster->out_text_xy(20, 20, "ONE");
  ASSERT_TRUE(raster->finish());
  const PlotStatistics s = print_output(*raster)->statistics();
  // The total fits two for the polyline's segments and one each for the circle, the bar and the
  // text.
  EXPECT_EQ(s.objects_plotted, 5);
  // One byte a pixel, rounded up to whole K: 450000 bytes give (450000 + 1023) / 1024 = 440.
  EXPECT_EQ(s.raster_buffer_k, (750 * 600 + 1023) / 1024);
  EXPECT_EQ(s.raster_passes, 1u);

  auto vector = make_printer_device(*find_device_mode("HP7475", 16), {TargetKind::Null, {}, {}});
  vector->polyline(poly);
  vector->circle(50, 50, 5);
  ASSERT_TRUE(vector->finish());
  const PlotStatistics v = print_output(*vector)->statistics();
  EXPECT_EQ(v.objects_plotted, 3);
  // A vector device sends its commands without a page of pixels, so buffer and passes stay 0.
  EXPECT_EQ(v.raster_buffer_k, 0);
  EXPECT_EQ(v.raster_passes, 0u);
}

// What a vector device sends for the drawing interface's pen and texts.
TEST(PrinterDeviceTest, VectorCommandsFollowThePenAndTheLayoutsBoxes) {
  test::TempFolder folder;
  const DeviceMode ps = *find_device_mode("PSBGI", 16);
  auto d = make_printer_device(ps, file_target(folder / "g.ps"));
  // The interface's patterns start at their lowest bit, the writer's at the highest.
  d->set_line_style(0x0001, THICK_WIDTH);
  d->line(100, 100, 1000, 100);
  d->set_text_style(TRIPLEX_FONT, 200);
  // The natural width has to be measured before fit_text_width(), which changes what text_width()
  // returns afterwards.
  const int natural = d->text_width("Discharge of the June pack");
  d->fit_text_width("Discharge of the June pack", natural / 2);
  const int narrowed = d->text_width("Discharge of the June pack");
  EXPECT_LE(narrowed, natural / 2);
  EXPECT_GT(narrowed, natural / 2 - 10);
  d->set_text_justify(HJustify::CENTRE, VJustify::TOP);
  d->out_text_xy(3600, 0, "Discharge of the June pack");
  ASSERT_TRUE(d->finish());
  const std::string out = test::read_file(folder / "g.ps");
  MemorySink sink;
  // A second writer for the same mode; it only supplies the expected dash and text measures and
  // does not touch the file.
  PostScriptWriter w(ps, sink);
  // 0x0001 read from the other end of its 16 bits is 0x8000.
  EXPECT_NE(out.find(w.dash(0x8000) + " 12 setlinewidth"), std::string::npos) << out;
  // Placed on the box's baseline from its left end, at half its own width;
  // its capitals as tall as a face's in a box of 200 (120).
  const std::string start = std::to_string(3600 - narrowed / 2) + " " + std::to_string(ps.height - 156);
  EXPECT_NE(out.find("(Discharge of the June pack) 0.00 0.00 0 " + start + " /ZelTimes ["),
            std::string::npos)
      << out;
  VectorTextStyle style{VectorFont::Triplex, 120};
  const TextExtent full = w.text_extent("Discharge of the June pack", style);
  // Scaling the writer's own measure by the same ratio must give the device's width again, or
  // centred text would be placed off its middle.
  style.width_scale = static_cast<double>(narrowed) / full.width;
  EXPECT_NEAR(w.text_extent("Discharge of the June pack", style).width, narrowed, 1);

  // A plotter's pen is the drawing colour; circles are solid whatever the pattern.
  auto plot = make_printer_device(*find_device_mode("HP7475", 16), file_target(folder / "g.hpgl"));
  plot->set_colour(3);
  plot->set_line_style(0x3030, NORM_WIDTH);
  plot->line(0, 0, 5000, 0);
  plot->circle(2000, 2000, 300);
  ASSERT_TRUE(plot->finish());
  const std::string hpgl = test::read_file(folder / "g.hpgl");
  MemorySink hs;
  HpglWriter h(*find_device_mode("HP7475", 16), hs);
  // 0x3030 with its bits in reverse order is 0x0C0C.
  const std::size_t dotted = hpgl.find(h.line_type(0x0C0C));
  // The search starts at the dotted pattern, so it finds the return to solid lines that follows it
  // and not an earlier one.
  const std::size_t solid = hpgl.find("LT;", dotted);
  EXPECT_NE(hpgl.find("SP3;"), std::string::npos) << hpgl;
  ASSERT_NE(dotted, std::string::npos) << hpgl;
  ASSERT_NE(solid, std::string::npos) << hpgl;
  EXPECT_LT(solid, hpgl.find("CI300;")) << hpgl;
}

}  // namespace
}  // namespace zel
