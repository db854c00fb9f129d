#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "link/line_protocol.h"
#include "platform/console.h"
#include "platform/files.h"
#include "settings/settings.h"
#include "settings/setup_menu.h"
#include "ui/console_helpers.h"
#include "ui/manipulators.h"
#include "shell/run_program.h"
#include "support/program_run.h"
#include "support/test_platform.h"

namespace zel {
namespace {

class SetupMenuTest : public test::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    temp_dir();
  }
  // A menu line without the function-key box beside it.
  std::string left_of_box(int r) const {
    std::string line = row(r).substr(0, 48);
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
  }
  static std::string with_box(const std::string& left, const std::string& box) {
    return left + std::string(48 - left.size(), ' ') + box;
  }
  static std::string file_text(const char* name) {
    std::stringstream text;
    text << std::ifstream(name).rdbuf();
    return text.str();
  }
  std::uint8_t attr(int col, int r) const { return platform().screen.attr_at(col, r); }
};

// Every field the menu changes, in one line to compare.
std::string fields(const Settings& s) {
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "colour=%d saver=%d port=%x device=%s video=%s sheet=%d trickle=%d bp=%d "
                "printer=%s mode=%d colours=%d,%d,%d,%d,%d vector=%d fn=%d:%s pcx=%d:%s",
                s.colour, s.screen_saver, s.port, s.device.c_str(), s.video_mode.c_str(),
                s.spreadsheet, s.write2disk_trickle, s.write2disk_BP, s.printer.c_str(),
                s.printer_mode, s.colours[0], s.colours[1], s.colours[2], s.colours[3],
                s.colours[4], s.vector_output, s.printerfn_set, s.printerfn.c_str(), s.pcx_set,
                s.pcx.c_str());
  return buf;
}

TEST_F(SetupMenuTest, TheMenuAsDrawn) {
  Settings s;
  type("<Esc>");
  setup_menu(s);
  const std::string expected[] = {
      "",
      "General Options:",
      "  A. Colour/Black and White: Colour",
      with_box("  B. Screen saver: none", "Function Key Menu"),
      with_box("  C. Serial Port: 0", " F1 - Help"),
      with_box("", " F4 - Save to disk"),
      "Graphing Options:",
      "  D. Display mode: Autodetect",
      "  E. Graph output: Screen",
      "",
      "Battery Test Options:",
      "  F. Write to disk during trickle charge: No",
      "  G. Write Battery Profile to results file: No",
      "",
      "Printer Options:",
      "  H. Printer: none",
      "  I. PCX Output: none",
      "",
      "Select an option to change, Esc quits (without saving to disk):",
  };
  for (int r = 1; r <= 19; ++r) EXPECT_EQ(row(r), expected[r - 1]) << r;
  EXPECT_EQ(row(20), "");
  EXPECT_EQ(attr(1, 2), 9);           // headings
  EXPECT_EQ(attr(3, 3), 0x0F);        // the option letter, highlighted
  EXPECT_EQ(attr(6, 3), NORMAL_ATTR);
  EXPECT_EQ(attr(1, 19), 2);          // the question
  EXPECT_EQ(attr(49, 4), 13);         // the function-key box
  EXPECT_EQ(platform().screen.cursor_row(), 19);
  EXPECT_EQ(platform().screen.cursor_col(), 65);
  EXPECT_FALSE(s.changed);
}

TEST_F(SetupMenuTest, TheValuesShown) {
  struct Case {
    std::function<void(Settings&)> set;
    int row;
    const char* shown;
  } cases[] = {
      {[](Settings& s) { s.port = 0x2F8; }, 5, "  C. Serial Port: 2f8"},
      {[](Settings& s) { s.port = 3; }, 5, "  C. Serial Port: 3"},
      {[](Settings& s) { s.port = 2, s.device = "sim"; }, 5, "  C. Serial Port: sim"},
      {[](Settings& s) { s.device = "/dev/ttyUSB0"; }, 5, "  C. Serial Port: /dev/ttyUSB0"},
      // A long path keeps its end and stays clear of the box.
      {[](Settings& s) { s.device = "/dev/serial/by-id/usb-FTDI_FT232R_A50285BI-if00-port0"; }, 5,
       "  C. Serial Port: ...FT232R_A50285BI-if00-port0"},
      {[](Settings& s) { s.screen_saver = 10; }, 4, "  B. Screen saver: 10 minutes"},
      {[](Settings& s) { s.colour = 0; }, 3, "  A. Colour/Black and White: Black and White"},
      {[](Settings& s) { s.video_mode = "ega"; }, 8, "  D. Display mode: ega"},
      {[](Settings& s) { s.video_mode = "cga"; }, 8, "  D. Display mode: cga"},
      {[](Settings& s) { s.spreadsheet = 1; }, 9, "  E. Graph output: Spreadsheet"},
      {[](Settings& s) { s.write2disk_trickle = 1; }, 12,
       "  F. Write to disk during trickle charge: Yes"},
      {[](Settings& s) { s.write2disk_BP = 1; }, 13,
       "  G. Write Battery Profile to results file: Yes"},
      {[](Settings& s) { s.printer = "HPLJA4"; }, 16, "  H. Printer: HPLJA4"},
      {[](Settings& s) { s.pcx_set = 1, s.pcx = "ZEL.PCX"; }, 17, "  I. PCX Output: ZEL.PCX"},
      {[](Settings& s) { s.pcx = "ZEL.PCX"; }, 17, "  I. PCX Output: none"},
  };
  for (const auto& c : cases) {
    Settings s;
    c.set(s);
    type("<Esc>");
    setup_menu(s);
    EXPECT_EQ(left_of_box(c.row), c.shown);
  }
  Settings s;
  s.device = "/dev/serial/by-id/usb-FTDI_FT232R_A50285BI-if00-port0";
  type("<Esc>");
  setup_menu(s);
  EXPECT_EQ(row(5), with_box("  C. Serial Port: ...FT232R_A50285BI-if00-port0", " F1 - Help"));
}

// A --device of this run is the unit in use, whatever the settings say.
TEST_F(SetupMenuTest, LineCShowsTheDeviceOfThisRun) {
  struct Case {
    const char* device;
    std::function<void(Settings&)> set;
    const char* shown;
  } cases[] = {
      {"sim", [](Settings& s) { s.port = 1; }, "  C. Serial Port: sim (--device)"},
      {"/dev/ttyUSB0", [](Settings& s) { s.device = "sim"; },
       "  C. Serial Port: /dev/ttyUSB0 (--device)"},
      {"/dev/serial/by-id/usb-FTDI_FT232R_A50285BI-if00-port0", [](Settings&) {},
       "  C. Serial Port: ...85BI-if00-port0 (--device)"},
      {"", [](Settings& s) { s.port = 1; }, "  C. Serial Port: 1"},
  };
  for (const auto& c : cases) {
    set_device_override(c.device);
    Settings s;
    c.set(s);
    type("<Esc>");
    setup_menu(s);
    EXPECT_EQ(row(5), with_box(c.shown, " F1 - Help")) << c.device;
  }
  set_device_override("");
}

TEST_F(SetupMenuTest, AScreenSaverTimeTooBigForTheFieldIsAskedAgain) {
  for (const char* too_big : {"40000", "99999"}) {
    Settings s;
    s.screen_saver = 5;
    type(std::string("B ") + too_big + " <Enter>");
    try {
      setup_menu(s);
    } catch (const test::KeysRanOut&) {
    }
    EXPECT_EQ(row(1), "Invalid response, try again!") << too_big;
    EXPECT_EQ(row(2), "Screen saver:") << too_big;
    EXPECT_EQ(s.screen_saver, 5);
    type(std::string("B ") + too_big + " <Enter> 20 <Enter> <Esc> y");
    setup_menu(s);
    EXPECT_EQ(s.screen_saver, 20);
  }
}

TEST_F(SetupMenuTest, EachOptionStoresItsValue) {
  struct Case {
    const char* keys;
    std::function<void(Settings&)> expect;  // the change, on the record before
    bool changed;
  } cases[] = {
      {"A 1 <Esc> y", [](Settings& s) { s.colour = 0; }, true},
      {"a 3 x 1 <Esc> y", [](Settings& s) { s.colour = 0; }, true},  // others redraw
      {"A <Esc> <Esc>", [](Settings&) {}, false},
      {"B 15 <Enter> <Esc> y", [](Settings& s) { s.screen_saver = 15; }, true},
      {"B 40000 <Enter> <Esc> <Esc>", [](Settings&) {}, false},  // does not fit: asked again
      {"B <Esc> <Esc>", [](Settings&) {}, false},
      {"C 3 <Esc> y", [](Settings& s) { s.port = 3; }, true},
      {"C S <Esc> y", [](Settings& s) { s.device = "sim"; }, true},
      {"C <Esc> <Esc>", [](Settings&) {}, false},
      {"D 3 <Esc> y", [](Settings& s) { s.video_mode = "ega"; }, true},
      {"D 2 D 1 <Esc> y", [](Settings&) {}, true},
      {"E 2 x @+1s <Esc> y", [](Settings& s) { s.spreadsheet = 1; }, true},
      {"F y <Esc> y", [](Settings& s) { s.write2disk_trickle = 1; }, true},
      {"F y F <Enter> <Esc> y", [](Settings&) {}, true},
      {"F <Esc> <Esc>", [](Settings&) {}, false},
      {"G Y <Esc> y", [](Settings& s) { s.write2disk_BP = 1; }, true},
      {"G n <Esc> y", [](Settings&) {}, true},
      {"H 5 2 1 <Esc> y",
       [](Settings& s) {
         clear_printer_options(s);
         s.printer = "HPTJ", s.printer_mode = 17, s.colours = {0, 1, 1, 1, 1};
       },
       true},
      // Esc at a later printer question: no printer.
      {"H 1 2 <Esc> <Esc> y", [](Settings& s) { clear_printer_options(s); }, true},
      {"H 0 <Esc> y", [](Settings& s) { clear_printer_options(s); }, true},
      {"H <Esc> <Esc>", [](Settings&) {}, false},
      {"I <Enter> <Enter> 2 <Enter> <Enter> y <Esc> y",
       [](Settings& s) {
         s.printer = "BITMAP", s.printer_mode = 0, s.pcx_set = 1, s.pcx = "ZEL.PCX";
         s.colours = {1, 0, 0, 0, 0}, s.vector_output = 0;
       },
       true},
      {"I <Enter> <Esc> <Esc> y", [](Settings& s) { clear_printer_options(s); }, true},
      {"I <Esc> <Esc>", [](Settings&) {}, false},
      {"<F2> z 9 <Esc>", [](Settings&) {}, false},
  };
  for (const auto& c : cases) {
    Settings before;
    before.printer = "HP7475", before.printer_mode = 20, before.vector_output = 1;
    Settings s = before;
    type(c.keys);
    try {
      setup_menu(s);
    } catch (const test::KeysRanOut&) {
      ADD_FAILURE() << c.keys << ": still waiting for a key\n" << screen_text();
      continue;
    }
    EXPECT_EQ(keys().keys_left(), 0u) << c.keys;
    Settings expected = before;
    c.expect(expected);
    EXPECT_EQ(fields(s), fields(expected)) << c.keys;
    EXPECT_EQ(s.changed, c.changed) << c.keys;
  }
  EXPECT_FALSE(std::filesystem::exists("ZEL.INI"));  // only F4 writes
}

TEST_F(SetupMenuTest, EscAfterAChangeAsksFirst) {
  Settings s;
  type("A 2 <Esc>");  // colour stays on, so the question shows in colour
  EXPECT_THROW(setup_menu(s), test::KeysRanOut);
  EXPECT_EQ(row(20), "Are you sure you want to exit without saving to disk your changes? (y/N)");
  EXPECT_EQ(attr(1, 20), 12);
}

TEST_F(SetupMenuTest, NOrEnterAtTheQuestionGoesBackToTheMenu) {
  Settings s;
  type("A 1 <Esc> n <Esc> <Enter> <Esc> y");
  setup_menu(s);
  EXPECT_EQ(keys().keys_left(), 0u);
  EXPECT_EQ(s.colour, 0);
  EXPECT_FALSE(colour_mode());  // black and white from now on, saved or not
  EXPECT_TRUE(s.changed);
  EXPECT_EQ(row(2), "General Options:");
}

TEST_F(SetupMenuTest, HelpAndTheSpreadsheetNoteWaitForAKey) {
  Settings s;
  type("<F1>");
  EXPECT_THROW(setup_menu(s), test::KeysRanOut);
  EXPECT_EQ(row(3), "    HELP");
  EXPECT_EQ(row(6), " The initialization file ZEL.INI contains setup information.");
  EXPECT_EQ(row(7), "<hit any key to continue>");

  clear_screen(ClearMode::DropPause);
  type("E 2");
  EXPECT_THROW(setup_menu(s), test::KeysRanOut);
  EXPECT_NE(screen_text().find("Select: 2\n"
                               "Note, the output file will have the same filename as your\n"
                               "test results, but will have a file suffix of \".PRN\".\n"
                               "<hit any key to continue>"),
            std::string::npos)
      << screen_text();

  clear_screen(ClearMode::DropPause);
  type("<F1> x @+1s <Esc>");
  setup_menu(s);
  EXPECT_EQ(keys().keys_left(), 0u);
  EXPECT_EQ(row(2), "General Options:");
}

TEST_F(SetupMenuTest, F4SavesToDisk) {
  Settings s;
  type("<F4>");
  setup_menu(s);
  EXPECT_FALSE(std::filesystem::exists("ZEL.INI"));  // nothing to save

  type("A 1 H 3 2 6 2 <F4>");
  setup_menu(s);
  EXPECT_FALSE(s.changed);
  std::string ini = file_text("ZEL.INI");
  EXPECT_NE(ini.find("\ncolour=0\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("\nprinter=HPLJA4 49 0\ncolours=0 1 1 1 1\n"), std::string::npos) << ini;

  // Changes left unsaved at an earlier visit are saved by F4 too, and are
  // still waiting after an Esc without new ones.
  s.colour = 1;
  s.changed = true;
  type("<Esc>");
  setup_menu(s);
  EXPECT_TRUE(s.changed);
  type("<F4>");
  setup_menu(s);
  EXPECT_FALSE(s.changed);
  EXPECT_NE(file_text("ZEL.INI").find("\ncolour=1\n"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists("ZEL.BAK"));
}

TEST_F(SetupMenuTest, TheMainMenuOpensItWithoutAskingForAPort) {
  test::ProgramDirectory program_dir(temp_dir());
  type("@+1s s @+1s A 1 <F4> @+1s <Esc>");
  EXPECT_EQ(test::run_whole_program({}), EXIT_OK);
  EXPECT_EQ(keys().keys_left(), 0u);
  std::string ini = file_text("ZEL.INI");
  EXPECT_NE(ini.find("\nport=0\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("\ncolour=0\n"), std::string::npos) << ini;
}

}  // namespace
}  // namespace zel
