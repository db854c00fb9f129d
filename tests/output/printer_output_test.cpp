/*
 * Tests the way from a chosen printer to a finished page as the user meets it, on a simulated
 * screen, keyboard and speaker. prepare_printer() checks the choice and records the mode,
 * offer_print() asks whether to print, open_printer() gives the device to draw on, and
 * close_printer() sends the page and reports. With a graphics device the offer is a box over the
 * graph; without one it is a line of text. Keys are queued by type() before the call that reads
 * them, and tests that count the keys left check that none was ignored or waited for in vain.
 */
#include "output/printer_output.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "output/client_tools.h"
#include "output/device_modes.h"
#include "platform/image_device.h"
#include "platform/recording_device.h"
#include "support/test_platform.h"
#include "ui/console_helpers.h"

namespace zel {
namespace {

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class PrinterOutputTest : public test::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    dir_ = temp_dir();
  }
  // Sorted because a directory is listed in no fixed order, and the tests compare the whole list.
  std::vector<std::string> files() const {
    std::vector<std::string> n;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) n.push_back(e.path().filename());
    std::sort(n.begin(), n.end());
    return n;
  }
  // The mode is the base mode plus the port offset, so 16 + 32 is mode 16 on LPT2.
  static PrinterOptions printer(const char* driver, int mode) {
    PrinterOptions o;
    o.printer = driver;
    o.printer_mode = static_cast<std::int16_t>(mode);
    o.colours = {0, 1, 1, 1, 1};
    return o;
  }
  // A PCX picture brings its own size and colours, so printer_mode keeps its default here. The
  // 16-bit casts still hold the largest width tried, 65535.
  static PrinterOptions pcx(unsigned w, unsigned h, int colours, const char* file = "ZEL.PCX") {
    PrinterOptions o;
    o.printer = "BITMAP";
    o.pcx_set = 1;
    o.pcx = file;
    o.pcx_width = static_cast<std::uint16_t>(w);
    o.pcx_height = static_cast<std::uint16_t>(h);
    o.pcx_colours = static_cast<std::int16_t>(colours);
    o.colours = {15, 1, 4, 0, 1};
    return o;
  }

  std::string dir_;
};

TEST_F(PrinterOutputTest, PreparingSaysWhetherThePrinterCanPrint) {
  PrinterOptions con_file = printer("HPLJ2", 16);
  con_file.printerfn_set = 1;
  con_file.printerfn = "con";
  PrinterOptions plotter = printer("HP7475", 22);  // the flag a PCX set-up leaves does not decide
  // 0 means ready and -1 means no printer or no usable driver. Other results are driver errors
  // with a message: 16 for memory and 18 for a file that cannot be opened. A width of 65535 is
  // refused even with 480 rows, while 10000 by 10000 in 256 colours passes.
  struct Case {
    PrinterOptions options;
    int result;
    const char* message;  // nullptr: nothing on the screen
  } cases[] = {
      {PrinterOptions{}, -1, nullptr},
      {printer("HPLJ2", 16 + 32), 0, nullptr},
      {printer("EP24CLR", 5 + 8), 0, nullptr},
      {plotter, 0, nullptr},
      {pcx(640, 480, 8), 0, nullptr},  // an odd colour count prints with 16
      {pcx(1, 1, 2), 0, nullptr},
      {pcx(10000, 10000, 256), 0, nullptr},
      {pcx(65535, 480, 16), 16, "BGIPRT: Insufficient memory\n"},
      {pcx(640, 480, 16, ""), 18, "BGIPRT: File open error\n"},
      {con_file, 18, "BGIPRT: File open error\n"},
      {printer("LASER", 16), -1,
       "Error loading printer driver.\nGraphics device not available (no printer driver LASER)\n"},
      {printer("HPLJ2", 7), -1,
       "Error loading printer driver.\nInvalid graphics mode for this device (HPLJ2 mode 7)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.printer + " " + std::to_string(c.options.printer_mode));
    clear_screen(ClearMode::Wipe);
    con() << "Range:" << std::flush;  // a message gets a line of its own
    // Only a driver that cannot be loaded waits for a key.
    const bool waits = c.result == -1 && c.message != nullptr;
    if (waits) type("x @+1s");  // the script lasts past the pause's own flush
    EXPECT_EQ(prepare_printer(c.options), c.result);
    // The mode is recorded even when preparing fails, so it does not tell whether the printer is
    // ready.
    EXPECT_EQ(printer_mode_in_use(), c.options.printer_mode);
    const std::string text = screen_text();
    if (c.message == nullptr) {
      // The cursor was left behind "Range:", so a quiet success must add neither text nor a line
      // break.
      EXPECT_EQ(row(1), "Range:") << text;
      EXPECT_EQ(row(2), "") << text;
    } else {
      EXPECT_TRUE(contains(text, std::string("Range:\n") + c.message)) << text;
    }
    // An unread key would mean that a pause expected for this case did not take place.
    EXPECT_EQ(keys().keys_left(), 0u);
  }
  // Preparing checks the file name without creating the file, even for the choices that succeed.
  EXPECT_TRUE(files().empty());
}

TEST_F(PrinterOutputTest, EveryDeviceOfTheSelectionPreparesInOneRun) {
  // No limit to the number of different printers used in one run.
  for (const DeviceMode& m : device_modes()) {
    // LPT1, COM1, LPT2 and COM2 in turn. Preparing must accept a port whether or not the machine
    // has it.
    for (int offset : {0, 8, 32, 40})
      EXPECT_EQ(prepare_printer(printer(std::string(m.driver).c_str(), m.base_mode + offset)), 0)
          << m.driver << " " << m.base_mode + offset;
  }
  // Looks for anything but blanks and line ends, so a single message from any of the devices fails
  // the test.
  EXPECT_EQ(screen_text().find_first_not_of(" \n"), std::string::npos) << screen_text();
}

TEST_F(PrinterOutputTest, PreparingLeavesTheUsersPictureAlone) {
  test::write_file(dir_ + "/ZEL.PCX", "last week's graph");
  const auto before = std::filesystem::last_write_time(dir_ + "/ZEL.PCX");
  PrinterOptions o = pcx(640, 480, 16);
  o.vector_output = 1;  // left by an earlier plotter choice
  EXPECT_EQ(prepare_printer(o), 0);
  EXPECT_EQ(test::read_file(dir_ + "/ZEL.PCX"), "last week's graph");
  // The time would give away a file rewritten with the same content, which the comparison above
  // cannot see.
  EXPECT_EQ(std::filesystem::last_write_time(dir_ + "/ZEL.PCX"), before);
  EXPECT_EQ(files(), std::vector<std::string>{"ZEL.PCX"});  // no option or status files
}

TEST_F(PrinterOutputTest, WithoutGraphicsAKeyOnTheLine) {
  // Without a graphics device Esc alone declines; any of the other keys tried here, not just P,
  // starts the printing.
  struct Case {
    const char* keys;
    int result;
  } cases[] = {{"<Esc>", 0}, {"p", 1}, {"x", 1}, {"<F1>", 1}, {"<Enter>", 1}};
  for (const auto& c : cases) {
    clear_screen(ClearMode::Wipe);
    prepare_printer(printer("HPLJ2", 16));
    type(c.keys);
    EXPECT_EQ(offer_print(nullptr, {}, true), c.result) << c.keys;
    EXPECT_EQ(row(1), "Ready to print (ESC aborts)") << c.keys;
    // The prompt has 27 characters. The raw row shows the two blanks after it, which row() does
    // not return.
    EXPECT_EQ(platform().screen.row_text(1).substr(0, 29), "Ready to print (ESC aborts)  ");
    EXPECT_EQ(keys().keys_left(), 0u);
    // The text prompt leaves the mode as it was; the box adds PRINT_FROM_SCREEN to it.
    EXPECT_EQ(printer_mode_in_use(), 16);
  }
}

// Expected look of the box on one screen: its corners, the fill colour, the outline's thickness
// and the top of each of the three text lines. With the colour setting off the fill is 0 even on a
// screen that has colours.
struct BoxCase {
  const char* name;
  DeviceShape shape;
  bool colour_setting;
  int left, top, right, bottom;
  int fill, thickness;
  int lines[3];
};

const BoxCase BOXES[] = {
    {"vga", video_mode_for("").shape, true, 415, 48, 575, 88, 1, THICK_WIDTH, {56, 68, 80}},
    {"ega black and white", video_mode_for("ega").shape, false, 415, 48, 575, 88, 0, THICK_WIDTH, {56, 68, 80}},
    {"cga", video_mode_for("cga").shape, true, 415, 48, 575, 77, 0, NORM_WIDTH, {56, 64, 72}},
};

class PrintBoxTest : public PrinterOutputTest {
 protected:
  // Offers with these keys on a recording device; counts the pictures shown.
  int offer(const BoxCase& b, const std::string& keys) {
    // A new device for each offer, so the recorded calls and the show count belong to this offer
    // alone. It stays in a member because the tests read the calls after offer() has returned.
    device_ = std::make_unique<RecordingDevice>(b.shape);
    shows_ = 0;
    prepare_printer(printer("HPLJ2", 16));
    type(keys);
    // The callback runs inside offer_print() whenever the picture has changed and should be shown.
    return offer_print(device_.get(), [this] { ++shows_; }, b.colour_setting);
  }
  std::vector<DrawCall> calls(DrawCall::Kind k) const { return device_->calls_of(k); }

  std::unique_ptr<RecordingDevice> device_;
  int shows_ = 0;
};

TEST_F(PrintBoxTest, TheBoxWithItsTextsOverTheGraph) {
  for (const BoxCase& b : BOXES) {
    SCOPED_TRACE(b.name);
    ASSERT_EQ(offer(b, "<Esc>"), 0);
    EXPECT_EQ(printer_mode_in_use(), 16 | PRINT_FROM_SCREEN);
    auto saves = calls(DrawCall::Kind::SAVE);
    ASSERT_EQ(saves.size(), 1u);
    // The saved area reaches 4 pixels beyond the box on every side, for VGA from (411, 44) to
    // (579, 92). It has to include the shadow, or a restore would leave part of it on the graph.
    EXPECT_EQ(saves[0].points, (std::vector<Point>{{b.left - 4, b.top - 4}, {b.right + 4, b.bottom + 4}}));
    auto bars = calls(DrawCall::Kind::BAR);
    ASSERT_EQ(bars.size(), 3u);  // the box and its shadow
    EXPECT_EQ(bars[0].points, (std::vector<Point>{{b.left, b.top}, {b.right, b.bottom}}));
    EXPECT_EQ(bars[0].colour, b.fill);
    // The shadow is two strips 4 pixels wide, moved 4 right and down. For VGA they are (419, 89)
    // to (579, 92) below the box and (576, 52) to (579, 92) beside it.
    EXPECT_EQ(bars[1].points, (std::vector<Point>{{b.left + 4, b.bottom + 1}, {b.right + 4, b.bottom + 4}}));
    EXPECT_EQ(bars[2].points, (std::vector<Point>{{b.right + 1, b.top + 4}, {b.right + 4, b.bottom + 4}}));
    auto outline = calls(DrawCall::Kind::RECTANGLE);
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_EQ(outline[0].points, (std::vector<Point>{{b.left, b.top}, {b.right, b.bottom}}));
    EXPECT_EQ(outline[0].thickness, b.thickness);
    const char* texts[] = {"Press 'P' to print", "Press ESC to exit", "   SPACE to clear"};
    for (int i = 0; i < 3; ++i) {
      auto t = device_->texts(texts[i]);
      ASSERT_EQ(t.size(), 1u) << texts[i];
      // The box is 160 wide, so left + 80 is its middle, which suits the centred text.
      EXPECT_EQ(t[0].points[0], (Point{b.left + 80, b.lines[i]})) << texts[i];
      EXPECT_EQ(t[0].style.font, BITMAP_FONT);
      EXPECT_EQ(t[0].style.horiz, HJustify::CENTRE);
      EXPECT_EQ(t[0].style.vert, VJustify::TOP);
    }
    EXPECT_EQ(shows_, 1);
    EXPECT_TRUE(calls(DrawCall::Kind::RESTORE).empty());  // Esc leaves it to the caller
  }
}

TEST_F(PrintBoxTest, KeysInTheBox) {
  const BoxCase& b = BOXES[0];
  // P in either case prints and Esc leaves. SPACE takes the box away but keeps waiting for a key,
  // and an unknown key beeps and keeps waiting too, so the last row needs its Esc to end.
  struct Case {
    const char* keys;
    int result;
    std::size_t restores, beeps;
  } cases[] = {
      {"P", 1, 0, 0},
      {"p", 1, 0, 0},
      {"<Esc>", 0, 0, 0},
      {"<Space> <Esc>", 0, 1, 0},
      {"<Space> <Space> p", 1, 2, 0},  // the second SPACE only restores again
      {"x <F1> <Enter> q <Esc>", 0, 0, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    // The speaker is shared by all cases, so tones from the case before have to be dropped first.
    recorded_speaker().clear();
    EXPECT_EQ(offer(b, c.keys), c.result);
    EXPECT_EQ(keys().keys_left(), 0u);
    auto restores = calls(DrawCall::Kind::RESTORE);
    EXPECT_EQ(restores.size(), c.restores);
    // Each restore covers the very area that was saved, also when the box is already gone.
    for (const DrawCall& r : restores)
      EXPECT_EQ(r.points, (std::vector<Point>{{b.left - 4, b.top - 4}, {b.right + 4, b.bottom + 4}}));
    const auto& tones = recorded_speaker().tones();
    EXPECT_EQ(tones.size(), c.beeps);
    for (const auto& t : tones) {
      EXPECT_EQ(t.hz, 100u);
      EXPECT_NEAR(static_cast<double>(t.length), 150e3, 1e3);
    }
    // Each change is shown: the box, each restore, the printing message.
    EXPECT_EQ(shows_, 1 + static_cast<int>(c.restores) + c.result);
    // Space, Space, P makes four shows: the box, two restores and the message. The message has to
    // appear even after SPACE has removed the box.
    if (c.result == 1) {
      auto bars = calls(DrawCall::Kind::BAR);
      // The message clears the inside 2 pixels short of each edge, so the outline stays. For VGA
      // that is (417, 50) to (573, 86).
      EXPECT_EQ(bars.back().points, (std::vector<Point>{{b.left + 2, b.top + 2}, {b.right - 2, b.bottom - 2}}));
      EXPECT_EQ(bars.back().colour, b.fill);
      auto printing = device_->texts("Printing");
      auto quit = device_->texts("Hit Esc to quit.");
      ASSERT_EQ(printing.size(), 1u);
      ASSERT_EQ(quit.size(), 1u);
      EXPECT_EQ(printing[0].points[0], (Point{b.left + 80, b.lines[0]}));
      EXPECT_EQ(quit[0].points[0], (Point{b.left + 80, b.lines[1]}));
    }
  }
}

TEST_F(PrintBoxTest, SpaceGivesBackTheGraphUnderTheBox) {
  // Real pixels are needed here; the recording device only notes that a restore was called.
  ImageDevice screen(video_mode_for("").shape);
  screen.set_colour(10);
  // The lines and the text cross the box's place, so a restore that missed a part would show as a
  // difference.
  for (int y = 0; y < 480; y += 7) screen.line(0, y, 639, 479 - y);
  screen.out_text_xy(420, 60, "CHAN");
  const IndexedBitmap graph = screen.bitmap();
  prepare_printer(printer("HPLJ2", 16));
  type("<Space> <Esc>");
  EXPECT_EQ(offer_print(&screen, {}, true), 0);
  EXPECT_EQ(screen.bitmap().pixels, graph.pixels);
  // The device keeps a list of texts besides its pixels. The restore must take the box's own three
  // off that list and leave the graph's.
  ASSERT_EQ(screen.picture().texts.size(), 1u);
  EXPECT_EQ(screen.picture().texts[0].text, "CHAN");

  type("p");
  EXPECT_EQ(offer_print(&screen, {}, true), 1);
  EXPECT_NE(screen.bitmap().pixels, graph.pixels);
  // Row 85 lies below both message lines, which start at 56 and 68, and above the end of the
  // cleared area at 86, so only the fill can be there.
  EXPECT_EQ(screen.index_at(500, 85), 1);  // inside the box: its blue
}

TEST_F(PrinterOutputTest, TheReportAfterPrinting) {
  // The picture's 64 * 48 bytes are 3072, exactly 3K. The PostScript printer has no raster buffer
  // and reports 0K and no passes.
  struct Case {
    PrinterOptions options;
    std::string report;
  } cases[] = {
      {pcx(64, 48, 16),
       "Plot statistics: 1 objects plotted, 3K raster buffer, 1 raster pass(es)\n"
       "Output written to ZEL.PCX\n"},
      {[] {
         PrinterOptions o = printer("PSBGI", 16);
         o.printerfn_set = 1;
         o.printerfn = "VEREVI.PRN";
         return o;
       }(),
       "Plot statistics: 1 objects plotted, 0K raster buffer, 0 raster pass(es)\n"
       "Output written to VEREVI.PRN\n"},
      {[] {
         PrinterOptions o = printer("HPLJ2", 16);
         o.printerfn_set = 1;
         o.printerfn = "gone/VEREVI.PRN";
         return o;
       }(),
       "Printer driver error: BGIPRT: File open error\n"},
      {[] {
         PrinterOptions o = printer("EP9PIN", 16);
         o.printerfn_set = 1;
         o.printerfn = "/dev/full";
         return o;
       }(),
       "Printer driver error: BGIPRT: File write error\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.printer);
    clear_screen(ClearMode::Wipe);
    // The two failing cases also prepare without complaint; their errors come up when the page is
    // sent in close_printer().
    ASSERT_EQ(prepare_printer(c.options), 0);
    std::unique_ptr<Graphics> d = open_printer(c.options);
    ASSERT_TRUE(d);
    d->line(0, 0, 20, 20);
    // The expected status is read off the report's wording, so a new failing case whose message
    // lacks "open" is taken for a write error.
    const PrinterStatus expected =
        c.report.starts_with("Plot") ? PrinterStatus::Normal
        : contains(c.report, "open") ? PrinterStatus::FileOpenError
                                     : PrinterStatus::FileWriteError;
    EXPECT_EQ(close_printer(*d, c.options), expected);
    EXPECT_EQ(screen_text().substr(0, c.report.size()), c.report) << screen_text();
    // The report leaves a pause pending, after failures as well, so that the user can read it
    // before the screen changes.
    EXPECT_TRUE(pending_pause());
  }
  // Only the two successful cases leave a file; the folder "gone" is not created for the third.
  EXPECT_EQ(files(), (std::vector<std::string>{"VEREVI.PRN", "ZEL.PCX"}));
  EXPECT_TRUE(test::read_file(dir_ + "/VEREVI.PRN").starts_with("%!PS-Adobe-3.0"));

  // A device that is no printer has nothing to report.
  clear_screen(ClearMode::Wipe);
  RecordingDevice screen;
  // Without printer output there is neither a status nor a report, and the screen stays empty.
  EXPECT_EQ(close_printer(screen, printer("HPLJ2", 16)), PrinterStatus::NoStatus);
  EXPECT_EQ(row(1), "");
}

}  // namespace
}  // namespace zel
