#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "settings/printer_selection.h"
#include "settings/settings.h"
#include "support/test_platform.h"
#include "printer_test_support.h"

namespace zel {
namespace {

using test::holds_line;
using test::ini_text;

using Colours = std::array<std::int16_t, 5>;

class PrinterSelectionTest : public test::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    temp_dir();
  }
  std::size_t beeps() { return recorded_speaker().tones().size(); }
  // A record with an earlier choice in every printer field.
  static Settings earlier_choice() {
    Settings s;
    s.printer = "HP7475";
    s.printer_mode = 20;
    s.colours = {0, 1, 2, 3, 1};
    s.vector_output = 1;
    s.printerfn_set = 1;
    s.printerfn = "OLD.PRN";
    s.pcx_set = 1;
    s.pcx = "OLD.PCX";
    s.pcx_colours = 256;
    return s;
  }
  static void expect_defaults(const Settings& s, const char* keys) {
    Settings d;
    EXPECT_EQ(s.printer, "") << keys;
    EXPECT_EQ(s.printer_mode, 0) << keys;
    EXPECT_EQ(s.colours, d.colours) << keys;
    EXPECT_EQ(s.vector_output, 0) << keys;
    EXPECT_EQ(s.printerfn_set, 0) << keys;
    EXPECT_EQ(s.printerfn, "") << keys;
    EXPECT_EQ(s.pcx_set, 0) << keys;
    EXPECT_EQ(s.pcx, "") << keys;
    EXPECT_EQ(s.pcx_colours, 16) << keys;
  }
};

TEST_F(PrinterSelectionTest, EveryPrinterChoiceStoresItsDriverModeAndColours) {
  struct Case {
    const char* keys;
    const char* printer;
    int mode;
    Colours colours;
    int vector;
    const char* ini;  // the printer line of ZEL.INI
  } cases[] = {
      // LaserJet, everything else, 100 dpi A4, LPT2
      {"3 2 6 2", "HPLJA4", 49, {0, 1, 1, 1, 1}, 0, "printer=HPLJA4 49 0"},
      {"3 2 2 3", "HPLJ2", 25, {0, 1, 1, 1, 1}, 0, "printer=HPLJ2 25 0"},
      // colour DeskJet, 150 dpi letter, colours 1 2 3, COM2
      {"3 1 3 1 2 3 4", "DJ500C", 58, {0, 1, 2, 3, 3}, 0, "printer=DJ500C 58 0"},
      // Epson 9 pin, 8 colours, 60x72 wide, colours 2 6 7, COM1
      {"1 8 4 2 6 7 3", "EP9CLR", 11, {0, 2, 6, 7, 2}, 0, "printer=EP9CLR 11 0"},
      {"1 2 6 4", "EP9PIN", 45, {0, 1, 1, 1, 1}, 0, "printer=EP9PIN 45 0"},
      {"1 2 2 1", "EP9PIN", 17, {0, 1, 1, 1, 1}, 0, "printer=EP9PIN 17 0"},
      {"2 2 2 1", "EP24PIN", 18, {0, 1, 1, 1, 1}, 0, "printer=EP24PIN 18 0"},
      {"2 2 3 1", "EP24PIN", 17, {0, 1, 1, 1, 1}, 0, "printer=EP24PIN 17 0"},
      {"2 8 5 0 7 1 1", "EP24CLR", 3, {0, 0, 7, 1, 2}, 0, "printer=EP24CLR 3 0"},
      {"4 2 1 2 3 1", "HPPJ", 17, {15, 1, 2, 3, 4}, 0, "printer=HPPJ 17 0"},
      {"4 3 2", "HPPJ", 50, {0, 1, 1, 1, 1}, 0, "printer=HPPJ 50 0"},
      {"5 2 1", "HPTJ", 17, {0, 1, 1, 1, 1}, 0, "printer=HPTJ 17 0"},
      // HPGL small format, LaserJet letter, LPT1
      {"6 1 5 1", "HP7475", 20, {0, 1, 1, 1, 1}, 1, "printer=HP7475 20 1"},
      {"6 1 2 3 2 1 1", "HP7475", 17, {0, 3, 2, 1, 1}, 1, "printer=HP7475 17 1"},
      {"6 2 8 1 2 3 1", "HP7585", 23, {0, 1, 2, 3, 1}, 1, "printer=HP7585 23 1"},
      {"7 1 1", "X24", 16, {0, 1, 1, 1, 1}, 0, "printer=X24 16 0"},
      {"7 3 1", "X24", 2, {0, 1, 1, 1, 1}, 0, "printer=X24 2 0"},
      {"7 4 4", "X24", 43, {0, 1, 1, 1, 1}, 0, "printer=X24 43 0"},
      // PostScript, 16 grayscale A4, LPT1
      {"8 4 1", "PSBGI", 19, {0, 12, 15, 15, 12}, 1, "printer=PSBGI 19 1"},
      {"8 1 2", "PSBGI", 48, {0, 1, 1, 1, 1}, 1, "printer=PSBGI 48 1"},
  };
  for (const auto& c : cases) {
    Settings s = earlier_choice();
    type(c.keys);
    EXPECT_EQ(ask_printer(s), 0) << c.keys;
    EXPECT_EQ(keys().keys_left(), 0u) << c.keys;
    EXPECT_EQ(s.printer, c.printer) << c.keys;
    EXPECT_EQ(s.printer_mode, c.mode) << c.keys;
    EXPECT_EQ(s.colours, c.colours) << c.keys;
    EXPECT_EQ(s.vector_output, c.vector) << c.keys;
    // Nothing of the earlier choice is left.
    EXPECT_EQ(s.printerfn_set, 0) << c.keys;
    EXPECT_EQ(s.pcx_set, 0) << c.keys;
    std::string ini = ini_text(s);
    EXPECT_TRUE(holds_line(ini, c.ini)) << c.keys << '\n' << ini;
    char colours[64];
    std::snprintf(colours, sizeof colours, "colours=%d %d %d %d %d", c.colours[0], c.colours[1],
                  c.colours[2], c.colours[3], c.colours[4]);
    EXPECT_TRUE(holds_line(ini, colours)) << c.keys << '\n' << ini;
    EXPECT_EQ(ini.find("printerfn="), std::string::npos) << c.keys;
    EXPECT_EQ(ini.find("pcx="), std::string::npos) << c.keys;
  }
}

TEST_F(PrinterSelectionTest, TheDialogAsItReads) {
  Settings s;
  type("6 1 5 1");
  ASSERT_EQ(ask_printer(s), 0);
  const std::string text = screen_text();
  // The screen scrolled: look for the passages in order.
  const char* passages[] = {
      "5 ... LaserJet HPGL/2 letter size\n6 ... LaserJet HPGL/2 legal size\n",
      "7 ... LaserJet HPGL/2 A4 size\n\nSelect (0-7): 5\n\n"
      "Make sure Page Protection is enabled on your LaserJet\n\n"
      "You may route the driver output to a parallel port, a serial port, or a\n",
      "Select output destination:\n--------------------------\n1 ... LPT1\n2 ... LPT2\n"
      "3 ... COM1\n4 ... COM2\n5 ... Binary file\n\nSelect (1-5): 1\n",
  };
  std::size_t at = 0;
  for (const char* p : passages) {
    at = text.find(p, at);
    EXPECT_NE(at, std::string::npos) << p << "\n--- screen:\n" << text;
    if (at == std::string::npos) break;
  }

  type("<Esc>");
  EXPECT_EQ(ask_printer(s), 1);
  EXPECT_EQ(row(1), "Select your printer:");
  EXPECT_EQ(row(3), "0 ... No printer");
  EXPECT_EQ(row(11), "8 ... Postscript");
  EXPECT_EQ(row(13), "Select (0 to 8):");  // Esc is not echoed
}

TEST_F(PrinterSelectionTest, ColourAndPenQuestions) {
  Settings s;
  type("1 8 1 1 2 3 1");
  ASSERT_EQ(ask_printer(s), 0);
  EXPECT_NE(screen_text().find("Epson printer colours:\n"
                               "0 White, 1 Red, 2 Blue, 3 Magenta, 4 Yellow, 5 Orange, 6 Green, "
                               "7 Black\n\nChoose the first graphics colour: 1\n"
                               "Choose the second graphics colour: 2\n"
                               "Choose the text colour: 3\nYou may route"),
            std::string::npos)
      << screen_text();

  type("6 2 1 1 2 3 1");
  ASSERT_EQ(ask_printer(s), 0);
  EXPECT_NE(screen_text().find("Select (1-8): 1\n\nChoose the first graphics pen: 1\n"
                               "Choose the second graphics pen: 2\nChoose the text pen: 3\n"
                               "Pens 1-3 will be used\n\nYou may route"),
            std::string::npos)
      << screen_text();
}

TEST_F(PrinterSelectionTest, KeysAQuestionDoesNotTakeBeepOrWaitSilently) {
  struct Case {
    const char* keys;
    const char* printer;
    int mode;
    Colours colours;
    std::size_t beeps;
  } cases[] = {
      {"9 x <F1> 5 2 1", "HPTJ", 17, {0, 1, 1, 1, 1}, 3},
      {"1 5 2 1 1", "EP9PIN", 16, {0, 1, 1, 1, 1}, 1},         // only 2 or 8
      {"6 1 0 8 5 1", "HP7475", 20, {0, 1, 1, 1, 1}, 2},       // "(0-7)" takes 1 to 7
      {"6 2 1 0 4 1 2 3 1", "HP7585", 16, {0, 1, 2, 3, 1}, 2},  // pens 1 to 3
      {"4 2 8 9 1 2 3 6 1", "HPPJ", 17, {15, 1, 2, 3, 4}, 3},   // colours 0 to 7, dest 1 to 5
      {"7 5 x 0 2 1", "X24", 17, {0, 1, 1, 1, 1}, 0},          // the X24 mode waits silently
  };
  for (const auto& c : cases) {
    Settings s;
    recorded_speaker().clear();
    type(c.keys);
    EXPECT_EQ(ask_printer(s), 0) << c.keys;
    EXPECT_EQ(keys().keys_left(), 0u) << c.keys;
    EXPECT_EQ(s.printer, c.printer) << c.keys;
    EXPECT_EQ(s.printer_mode, c.mode) << c.keys;
    EXPECT_EQ(s.colours, c.colours) << c.keys;
    EXPECT_EQ(beeps(), c.beeps) << c.keys;
  }
  // Rejected keys leave no trace on the screen.
  EXPECT_NE(screen_text().find("Select (1-4): 2\n"), std::string::npos) << screen_text();
}

TEST_F(PrinterSelectionTest, EscAtTheFirstQuestionKeepsTheEarlierChoice) {
  Settings s = earlier_choice();
  type("<Esc>");
  EXPECT_EQ(ask_printer(s), 1);
  EXPECT_EQ(s.printer, "HP7475");
  EXPECT_EQ(s.printer_mode, 20);
  EXPECT_EQ(s.printerfn, "OLD.PRN");
  EXPECT_EQ(s.pcx, "OLD.PCX");
}

TEST_F(PrinterSelectionTest, NoPrinterOrEscLaterLeavesTheDefaults) {
  const char* cases[] = {
      "0",                  // No printer
      "1 <Esc>",            // the 2-or-8 question
      "1 8 <Esc>",          // the mode
      "3 1 <Esc>",          // the HP mode after the model
      "1 8 1 <Esc>",        // the first colour
      "3 1 1 4 <Esc>",      // the second colour
      "4 4 1 2 <Esc>",      // the text colour
      "6 1 1 1 <Esc>",      // a pen, before the plotter's mode is complete
      "8 2 <Esc>",          // the destination
      "5 1 5 <Esc>",        // the output file name
  };
  for (const char* k : cases) {
    Settings s = earlier_choice();
    type(k);
    EXPECT_EQ(ask_printer(s), -1) << k;
    EXPECT_EQ(keys().keys_left(), 0u) << k;
    expect_defaults(s, k);
  }
}

TEST_F(PrinterSelectionTest, ABinaryFileDestinationCreatesTheFile) {
  std::ofstream("VEREVI.PRN") << "old output";
  Settings s;
  type("5 1 5 <Enter>");
  ASSERT_EQ(ask_printer(s), 0);
  EXPECT_EQ(s.printerfn, "VEREVI.PRN");
  EXPECT_EQ(s.printerfn_set, 1);
  EXPECT_EQ(s.printer_mode, 16);  // the base mode alone
  EXPECT_EQ(std::filesystem::file_size("VEREVI.PRN"), 0u);  // emptied
  std::string ini = ini_text(s);
  EXPECT_TRUE(holds_line(ini, "printer=HPTJ 16 0")) << ini;
  EXPECT_TRUE(holds_line(ini, "printerfn=VEREVI.PRN")) << ini;
  Settings back;
  ASSERT_EQ(read_settings(back), 0);
  EXPECT_EQ(back.printerfn, "VEREVI.PRN");
  EXPECT_EQ(back.printerfn_set, 1);
}

TEST_F(PrinterSelectionTest, AnOutputFileThatCannotBeMadeIsAskedAgain) {
  const std::string longest(70, 'p');
  const std::string too_long(71, 'p');
  Settings s;
  type("5 1 5 no/such/dir.prn <Enter> " + too_long + " <Enter> con <Enter> " + longest +
       " <Enter>");
  ASSERT_EQ(ask_printer(s), 0);
  EXPECT_EQ(s.printerfn, longest);
  EXPECT_TRUE(std::filesystem::exists(longest));
  EXPECT_FALSE(std::filesystem::exists(too_long));
  const std::string text = screen_text();
  EXPECT_NE(text.find("Output file name no/such/dir.prn\nInvalid file name ... Output file name "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("File name too long (at most 70 characters) ... Output file name "),
            std::string::npos)
      << text;
  // The longest name comes back whole from ZEL.INI.
  ini_text(s);
  Settings back;
  ASSERT_EQ(read_settings(back), 0);
  EXPECT_EQ(back.printerfn, longest);

  // The null device is a destination that is never a file.
  type("5 1 5 nul <Enter>");
  ASSERT_EQ(ask_printer(s), 0);
  EXPECT_EQ(s.printerfn, "nul");
  EXPECT_FALSE(std::filesystem::exists("nul"));
}

TEST_F(PrinterSelectionTest, ReadDigit) {
  type("a 9 <Esc>");
  EXPECT_EQ(read_digit(0, 8), 27);
  EXPECT_EQ(beeps(), 2u);
  type("0 3");
  EXPECT_EQ(read_digit(1, 3), 3);
  EXPECT_EQ(beeps(), 3u);
}

}  // namespace
}  // namespace zel
