#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "settings/pcx_output.h"
#include "settings/settings.h"
#include "support/test_platform.h"
#include "printer_test_support.h"

namespace zel {
namespace {

using test::holds_line;
using test::ini_text;

using Colours = std::array<std::int16_t, 5>;

class PcxOutputTest : public test::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    temp_dir();
  }
  // A plotter printing into a file, chosen before.
  static Settings earlier_choice() {
    Settings s;
    s.printer = "HP7475";
    s.printer_mode = 20;
    s.colours = {0, 1, 2, 3, 1};
    s.vector_output = 1;
    s.printerfn_set = 1;
    s.printerfn = "OLD.PRN";
    return s;
  }
};

TEST_F(PcxOutputTest, TwoEightSixteenAndTwoHundredFiftySixColours) {
  struct Case {
    const char* keys;
    unsigned width, height;
    int colours;
    const char* pcx;
    Colours graph;
    const char* ini;
  } cases[] = {
      {"<Enter> <Enter> 2 <Enter> <Enter> y", 640, 480, 2, "ZEL.PCX", {1, 0, 0, 0, 0},
       "pcx=ZEL.PCX 640 480 2"},
      {"<Enter> <Enter> 8 <Enter> <Enter> y 1 <Enter> 2 <Enter> 3 <Enter>", 640, 480, 16,
       "ZEL.PCX", {15, 1, 2, 3, 1}, "pcx=ZEL.PCX 640 480 16"},
      {"800 <Enter> 600 <Enter> 16 <Enter> pic.pcx <Enter> Y 4 <Enter> 14 <Enter> 15 <Enter>", 800,
       600, 16, "pic.pcx", {15, 4, 14, 15, 1}, "pcx=pic.pcx 800 600 16"},
      {"<Enter> <Enter> 256 <Enter> <Enter> x 200 <Enter> 0 <Enter> 255 <Enter>", 640, 480, 256,
       "ZEL.PCX", {15, 200, 0, 255, 1}, "pcx=ZEL.PCX 640 480 256"},
      // A page of no pixels, or a size too big for the field, is asked again.
      {"0 <Enter> <Enter> 0 <Enter> 200 <Enter> 2 <Enter> <Enter> y", 640, 200, 2, "ZEL.PCX",
       {1, 0, 0, 0, 0}, "pcx=ZEL.PCX 640 200 2"},
      {"99999 <Enter> 1024 <Enter> 70000 <Enter> <Enter> 2 <Enter> <Enter> y", 1024, 480, 2,
       "ZEL.PCX", {1, 0, 0, 0, 0}, "pcx=ZEL.PCX 1024 480 2"},
  };
  for (const auto& c : cases) {
    Settings s = earlier_choice();
    type(c.keys);
    EXPECT_EQ(ask_pcx_output(s), 0) << c.keys;
    EXPECT_EQ(keys().keys_left(), 0u) << c.keys;
    EXPECT_EQ(s.pcx_width, c.width) << c.keys;
    EXPECT_EQ(s.pcx_height, c.height) << c.keys;
    EXPECT_EQ(s.pcx_colours, c.colours) << c.keys;
    EXPECT_EQ(s.pcx, c.pcx) << c.keys;
    EXPECT_EQ(s.pcx_set, 1) << c.keys;
    EXPECT_EQ(s.colours, c.graph) << c.keys;
    EXPECT_EQ(s.printer, "BITMAP") << c.keys;
    EXPECT_EQ(s.printer_mode, 0) << c.keys;
    // No plotter or print file of the earlier choice stays behind.
    EXPECT_EQ(s.vector_output, 0) << c.keys;
    EXPECT_EQ(s.printerfn_set, 0) << c.keys;
    EXPECT_EQ(s.printerfn, "") << c.keys;
    std::string ini = ini_text(s);
    EXPECT_TRUE(holds_line(ini, c.ini)) << c.keys << '\n' << ini;
    EXPECT_TRUE(holds_line(ini, "printer=BITMAP 0 0")) << c.keys << '\n' << ini;
    EXPECT_EQ(ini.find("printerfn="), std::string::npos) << c.keys;
    // The picture file is the printer output's to write.
    EXPECT_FALSE(std::filesystem::exists(c.pcx)) << c.keys;
  }
}

TEST_F(PcxOutputTest, ASizeTooBigForTheFieldSaysSoAndIsAskedAgain) {
  Settings s;
  type("99999 <Enter> <Esc>");
  EXPECT_EQ(ask_pcx_output(s), 1);
  EXPECT_NE(screen_text().find("PCX X size (suggest 640): 99999\n"
                               "Invalid response, try again!\n"
                               "\nPCX X size (suggest 640):"),
            std::string::npos)
      << screen_text();
  EXPECT_EQ(s.pcx_set, 0);
}

TEST_F(PcxOutputTest, TheDialogAsItReads) {
  Settings s;
  type("800 <Enter> 600 <Enter> 16 <Enter> pic.pcx <Enter> Y 4 <Enter> 14 <Enter> 15 <Enter>");
  ASSERT_EQ(ask_pcx_output(s), 0);
  EXPECT_EQ(screen_text(),
            "PCX File Output:\n"
            "----------------\n"
            "PCX X size (suggest 640): 800\n"
            "PCX Y size (suggest 480): 600\n"
            "Number of colours (2, 16, or 256): 16\n"
            "PCX output file name: pic.pcx\n"
            "\n"
            "PCX image will be 800 x 600 x 16 colours\n"
            "Output will go to pic.pcx\n"
            "OK? (Y or N): Y\n"
            "\n"
            "PCX colours:\n"
            " 0 Black,        1 Blue,        2 Dark Green,  3 Red,        4 Magenta,\n"
            " 5 Brown,        6 Grey,        7 Black,       8 Blue,       9 Green,\n"
            "10 Light green, 11 Light cyan, 12 Light red,  13 Light magenta,\n"
            "14 Yellow, 15 White\n"
            "\n"
            "Choose the first graphics colour: 4\n"
            "Choose the second graphics colour: 14\n"
            "Choose the text colour: 15\n" +
                std::string(25 - 20, '\n'));
}

TEST_F(PcxOutputTest, ColoursOutsideThePageAreAskedAgain) {
  Settings s;
  recorded_speaker().clear();
  type("<Enter> <Enter> 16 <Enter> <Enter> y 16 <Enter> - <Enter> 3 <Enter> -1 <Enter> 2 <Enter> "
       "1 <Enter>");
  ASSERT_EQ(ask_pcx_output(s), 0);
  EXPECT_EQ(s.colours, (Colours{15, 3, 2, 1, 1}));
  EXPECT_EQ(recorded_speaker().tones().size(), 3u);
  EXPECT_NE(screen_text().find("Choose the first graphics colour: 16\n"
                               "Choose the first graphics colour: -\n"
                               "Choose the first graphics colour: 3\n"
                               "Choose the second graphics colour: -1\n"
                               "Choose the second graphics colour: 2\n"),
            std::string::npos)
      << screen_text();
}

TEST_F(PcxOutputTest, NAtTheConfirmationAsksEverythingAgain) {
  Settings s = earlier_choice();
  type("800 <Enter> 600 <Enter> 2 <Enter> a.pcx <Enter> n");
  type("<Enter> <Enter> 16 <Enter> b.pcx <Enter> y 1 <Enter> 2 <Enter> 3 <Enter>");
  ASSERT_EQ(ask_pcx_output(s), 0);
  EXPECT_EQ(s.pcx_width, 640);
  EXPECT_EQ(s.pcx_height, 480);
  EXPECT_EQ(s.pcx_colours, 16);
  EXPECT_EQ(s.pcx, "b.pcx");
  EXPECT_EQ(s.colours, (Colours{15, 1, 2, 3, 1}));
  EXPECT_NE(screen_text().find("OK? (Y or N): n\n\n\nPCX X size (suggest 640): 640\n"
                               "PCX Y size (suggest 480): 480\n"),
            std::string::npos)
      << screen_text();

  // Esc at the width after an N: the rejected pass is not kept.
  s = earlier_choice();
  type("800 <Enter> 600 <Enter> 2 <Enter> a.pcx <Enter> N <Esc>");
  EXPECT_EQ(ask_pcx_output(s), 1);
  EXPECT_EQ(s.printer, "HP7475");
  EXPECT_EQ(s.vector_output, 1);
  EXPECT_EQ(s.printerfn, "OLD.PRN");
  EXPECT_EQ(s.pcx_set, 0);
  EXPECT_EQ(s.pcx_width, 640);
  EXPECT_EQ(s.pcx, "");
}

TEST_F(PcxOutputTest, EscAtTheFirstAndAtALaterQuestion) {
  Settings s = earlier_choice();
  type("<Esc>");
  EXPECT_EQ(ask_pcx_output(s), 1);
  EXPECT_EQ(s.printer, "HP7475");
  EXPECT_EQ(s.printerfn_set, 1);

  const char* later[] = {
      "<Enter> <Esc>",                                           // height
      "<Enter> <Enter> <Esc>",                                   // colours
      "<Enter> <Enter> 2 <Enter> <Esc>",                         // file name
      "<Enter> <Enter> 2 <Enter> <Enter> <Esc>",                 // confirmation
      "<Enter> <Enter> 16 <Enter> <Enter> y <Esc>",              // first colour
      "<Enter> <Enter> 16 <Enter> <Enter> y 1 <Enter> 2 <Enter> <Esc>",  // text colour
  };
  for (const char* k : later) {
    Settings t = earlier_choice();
    type(k);
    EXPECT_EQ(ask_pcx_output(t), -1) << k;
    EXPECT_EQ(keys().keys_left(), 0u) << k;
    Settings d;
    EXPECT_EQ(t.printer, "") << k;
    EXPECT_EQ(t.pcx_set, 0) << k;
    EXPECT_EQ(t.pcx, "") << k;
    EXPECT_EQ(t.vector_output, 0) << k;
    EXPECT_EQ(t.printerfn_set, 0) << k;
    EXPECT_EQ(t.colours, d.colours) << k;
  }
}

TEST_F(PcxOutputTest, ANameThatWouldNotComeBackFromTheSettingsFileIsAskedAgain) {
  // "pcx=" and " 640 480 2" leave 66 characters of the 80 a line holds.
  const std::string longest(66, 'q');
  Settings s;
  type("<Enter> <Enter> 2 <Enter> " + longest + "q <Enter> " + longest + " <Enter> y");
  ASSERT_EQ(ask_pcx_output(s), 0);
  EXPECT_EQ(s.pcx, longest);
  EXPECT_NE(screen_text().find("File name too long (at most 66 characters) ... PCX output file "
                               "name: "),
            std::string::npos)
      << screen_text();
  ini_text(s);
  Settings back;
  ASSERT_EQ(read_settings(back), 0);
  EXPECT_EQ(back.pcx, longest);
  EXPECT_EQ(back.pcx_width, 640);
  EXPECT_EQ(back.pcx_height, 480);
  EXPECT_EQ(back.pcx_colours, 2);
}

}  // namespace
}  // namespace zel
