/*
 * Checks how printer settings turn into the place a page is sent, and what a page printed to a
 * file leaves on disk. A table of settings goes through choose_print_target() with port lists made
 * up by the test, so the result does not hang on the ports of the machine at hand. The fixture
 * then opens file targets in a temporary folder and looks at that folder after print_page().
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "output/print_destination.h"
#include "output/raster_output.h"
#include "support/test_files.h"

namespace zel {
namespace {

using test::ScopedEnv;

TEST(PrintTargetTest, TheSettingsChooseTheDestination) {
  ScopedEnv queue("PRINTER", "office");
  PrinterPorts ports;
  ports.parallel = {"/dev/null", "/nonexistent/lp1"};  // a port there, and one the machine lacks
  // COM2 takes the second entry. COM4 lies past the end of the list, so its path comes from the
  // number: 4 - 1 gives /dev/ttyS3.
  ports.serial = {"/dev/ttyS0", "/dev/ttyUSB7"};
  struct Case {
    const char* printer;
    // The port is added to the base mode: 8 for COM1, 32 for LPT2, 40 for COM2, nothing for LPT1.
    // The 0x40 in the last row leaves the choice at LPT2.
    int mode;
    const char* printerfn;  // nullptr: no print file
    TargetKind kind;
    const char* path;
    const char* queue;
  } cases[] = {
      {"BITMAP", 0, nullptr, TargetKind::File, "ZEL.PCX", ""},
      {"BITMAP", 0, "VEREVI.PRN", TargetKind::File, "ZEL.PCX", ""},  // a PCX goes to its file
      {"HPLJ2", 19, "out/VEREVI.PRN", TargetKind::File, "out/VEREVI.PRN", ""},
      {"HPLJ2", 19, "NUL", TargetKind::Null, "", ""},
      {"HPLJ2", 19, "con:", TargetKind::File, "", ""},  // cannot be opened
      {"HPLJ2", 19, "lpt1", TargetKind::ParallelPort, "/dev/null", ""},
      {"HPLJ2", 19, "LPT2:", TargetKind::Spooler, "", "office"},
      {"HPLJ2", 19, "com2", TargetKind::SerialPort, "/dev/ttyUSB7", ""},
      {"HPLJ2", 19, "com4", TargetKind::SerialPort, "/dev/ttyS3", ""},
      {"HPLJ2", 19, nullptr, TargetKind::ParallelPort, "/dev/null", ""},   // LPT1
      {"HPLJ2", 19 + 32, nullptr, TargetKind::Spooler, "", "office"},     // LPT2
      {"HPLJ2", 19 + 8, nullptr, TargetKind::SerialPort, "/dev/ttyS0", ""},     // COM1
      {"HPLJ2", 19 + 40, nullptr, TargetKind::SerialPort, "/dev/ttyUSB7", ""},  // COM2
      {"EP9PIN", 3 + 32 + 0x40, nullptr, TargetKind::Spooler, "", "office"},
  };
  for (const auto& c : cases) {
    PrinterOptions o;
    o.printer = c.printer;
    o.printer_mode = static_cast<std::int16_t>(c.mode);
    o.pcx = "ZEL.PCX";
    o.printerfn_set = c.printerfn != nullptr;
    if (c.printerfn) o.printerfn = c.printerfn;
    const PrintTarget t = choose_print_target(o, ports);
    EXPECT_EQ(t.kind, c.kind) << c.printer << " " << c.mode << " " << (c.printerfn ? c.printerfn : "");
    EXPECT_EQ(t.path, c.path) << c.printer << " " << c.mode;
    EXPECT_EQ(t.queue, c.queue) << c.printer << " " << c.mode;
  }
  ScopedEnv no_queue("PRINTER", nullptr);
  PrinterOptions o;
  o.printer = "PSBGI";
  o.printer_mode = 16 + 32;
  EXPECT_EQ(choose_print_target(o, ports).queue, "");  // the system's default queue
}

class PrintedPageTest : public ::testing::Test {
 protected:
  std::unique_ptr<PrintDestination> open(const std::string& path) {
    return open_print_destination({TargetKind::File, path, {}});
  }
  std::vector<std::string> names() const { return folder_.names(); }
  test::TempFolder folder_;
};

TEST_F(PrintedPageTest, APrintedPageIsTheFileAndAPageThatFailsLeavesNone) {
  const std::string path = folder_ / "ZEL.PCX";
  const DeviceMode m = pcx_mode(64, 48, 16);
  auto d = open(path);
  EXPECT_EQ(print_page(IndexedBitmap(64, 48, 15), m, *d), PrinterStatus::Normal);
  // These two bytes open a PCX header. d is still open here, so print_page() itself has to
  // complete the file.
  EXPECT_EQ(test::read_file(path).substr(0, 2), "\x0a\x05");
  auto bad = open(folder_ / "NEW.PCX");
  EXPECT_EQ(print_page(IndexedBitmap{}, m, *bad), PrinterStatus::InsufficientMemory);
  // bad is still alive as well, so NEW.PCX is absent without waiting for its destructor.
  EXPECT_EQ(names(), std::vector<std::string>{"ZEL.PCX"});
}

}  // namespace
}  // namespace zel
