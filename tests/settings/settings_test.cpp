#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "platform/console.h"
#include "platform/files.h"
#include "settings/settings.h"
#include "ui/console_helpers.h"
#include "support/test_platform.h"

namespace zel {
namespace {

class SettingsTest : public test::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    dir_ = temp_dir();
    clear_screen(ClearMode::DropPause);
    old_program_dir_ = program_directory();
    set_program_directory(dir_ + "progdir/");
    mkdir((dir_ + "progdir").c_str(), 0755);
  }
  void TearDown() override {
    set_program_directory(old_program_dir_);
    PlatformTest::TearDown();
  }
  static void write(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
  }
  static std::string read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Reads `text` as ZEL.INI into a fresh record.
  int read_text(const std::string& text, Settings& s) {
    write("ZEL.INI", text);
    return read_settings(s);
  }

  std::string dir_;
  std::string old_program_dir_;
};

const char* const DEFAULT_FILE =
    "ZEL Initialization File\n"
    "\n[general options]\n"
    "port=0\n"
    "colour=1\n"
    "screen_saver=0\n"
    "\n[graph options]\n"
    "video_mode=\n"
    "spreadsheet=0\n"
    "write2disk_trickle=0\n"
    "write2disk_BP=0\n"
    "\n[battery test options]\n"
    "PeriodState=1\n"
    "MeasureChargerCurrent=60\n"
    "ShutChargerOffDuringAD=1\n"
    "IRQ=4 3 4 3\n"
    "\n[printer options]\n"
    "colours=0 0 0 0 0\n";

TEST_F(SettingsTest, NoFileKeepsTheDefaults) {
  Settings s;
  EXPECT_EQ(read_settings(s), -1);
  EXPECT_EQ(s.file_name, "");
  EXPECT_EQ(s.port, 0);
  EXPECT_EQ(s.colour, 1);
  EXPECT_EQ(s.PeriodState, 1);
  EXPECT_EQ(s.MeasureChargerCurrent, 60);
  EXPECT_EQ(s.ShutChargerOffDuringAD, 1);
  EXPECT_EQ(s.IRQ, (std::array<std::int16_t, 4>{4, 3, 4, 3}));
  EXPECT_EQ(s.access_ad, (std::array<std::int16_t, 2>{-1, -1}));
  EXPECT_EQ(s.pcx_width, 640);
  EXPECT_EQ(s.pcx_height, 480);
  EXPECT_EQ(s.pcx_colours, 16);
  EXPECT_FALSE(s.changed);
  EXPECT_EQ(screen_text().find_first_not_of('\n'), std::string::npos);
}

TEST_F(SettingsTest, ReadsEveryKey) {
  Settings s;
  ASSERT_EQ(read_text("ZEL Initialization File\n"
                      "[general options]\n"
                      "port=3F8\n"
                      "colour=0\n"
                      "screen_saver=5\n"
                      "access_ad=1 7\n"
                      "video_mode=ega\n"
                      "spreadsheet=1\n"
                      "write2disk_trickle=1\n"
                      "write2disk_BP=1\n"
                      "PeriodState=3\n"
                      "MeasureChargerCurrent=30\n"
                      "ShutChargerOffDuringAD=0\n"
                      "IRQ=5 7 9 11\n"
                      "printer=hp_laser 3 1\n"
                      "colours=1 2 3 4 5\n"
                      "printerfn=graph.prn\n"
                      "pcx=graph.pcx 800 600 256\n",
                      s),
            0);
  EXPECT_EQ(s.file_name, "ZEL.INI");
  EXPECT_EQ(s.port, 0x3F8);
  EXPECT_EQ(s.colour, 0);
  EXPECT_EQ(s.screen_saver, 5);
  EXPECT_EQ(s.access_ad, (std::array<std::int16_t, 2>{-1, 7}));
  EXPECT_EQ(s.video_mode, "ega");
  EXPECT_EQ(s.spreadsheet, 1);
  EXPECT_EQ(s.write2disk_trickle, 1);
  EXPECT_EQ(s.write2disk_BP, 1);
  EXPECT_EQ(s.PeriodState, 3);
  EXPECT_EQ(s.MeasureChargerCurrent, 30);
  EXPECT_EQ(s.ShutChargerOffDuringAD, 0);
  EXPECT_EQ(s.IRQ, (std::array<std::int16_t, 4>{5, 7, 9, 11}));
  EXPECT_EQ(s.printer, "hp_laser");
  EXPECT_EQ(s.printer_mode, 3);
  EXPECT_EQ(s.vector_output, 1);
  EXPECT_EQ(s.colours, (std::array<std::int16_t, 5>{1, 2, 3, 4, 5}));
  EXPECT_EQ(s.printerfn, "graph.prn");
  EXPECT_EQ(s.printerfn_set, 1);
  EXPECT_EQ(s.pcx, "graph.pcx");
  EXPECT_EQ(s.pcx_set, 1);
  EXPECT_EQ(s.pcx_width, 800);
  EXPECT_EQ(s.pcx_height, 600);
  EXPECT_EQ(s.pcx_colours, 256);
  EXPECT_FALSE(s.changed);

  clear_printer_options(s);
  EXPECT_EQ(s.printer, "");
  EXPECT_EQ(s.pcx_set, 0);
  EXPECT_EQ(s.pcx_width, 640);
  EXPECT_EQ(s.colours, (std::array<std::int16_t, 5>{}));
  EXPECT_EQ(s.port, 0x3F8);  // the other groups stay
}

TEST_F(SettingsTest, LinesThatDoNotConvertLeaveTheirFields) {
  struct Case {
    const char* line;
    std::function<bool(const Settings&)> check;
  } cases[] = {
      {"port=2", [](const Settings& s) { return s.port == 2; }},
      {"port=10000", [](const Settings& s) { return s.port == 0; }},  // hex 0x10000
      {"port=-1", [](const Settings& s) { return s.port == 0; }},
      {"port=10000000000000003", [](const Settings& s) { return s.port == 0; }},  // 2^64 + 3
      {"port=zz", [](const Settings& s) { return s.port == 0; }},
      {"Port=3", [](const Settings& s) { return s.port == 0; }},
      {"port =3", [](const Settings& s) { return s.port == 0; }},
      {"port= 3", [](const Settings& s) { return s.port == 3; }},  // sscanf skips the blank
      {"colour=40000", [](const Settings& s) { return s.colour == 1; }},
      {"colour=-1", [](const Settings& s) { return s.colour == -1; }},
      {"PeriodState=70000", [](const Settings& s) { return s.PeriodState == 1; }},
      {"PeriodState=99999999999999999999999", [](const Settings& s) { return s.PeriodState == 1; }},
      {"PeriodState=5x", [](const Settings& s) { return s.PeriodState == 5; }},
      {"IRQ=5 99999 7 8", [](const Settings& s) {
         return s.IRQ == std::array<std::int16_t, 4>{5, 3, 4, 3};
       }},
      {"IRQ=6", [](const Settings& s) { return s.IRQ == std::array<std::int16_t, 4>{6, 3, 4, 3}; }},
      {"access_ad=2 5", [](const Settings& s) { return s.access_ad == std::array<std::int16_t, 2>{-1, -1}; }},
      {"access_ad=-1 5", [](const Settings& s) { return s.access_ad == std::array<std::int16_t, 2>{-1, -1}; }},
      {"access_ad=4294967296 5", [](const Settings& s) { return s.access_ad == std::array<std::int16_t, 2>{-1, -1}; }},
      {"access_ad=0", [](const Settings& s) { return s.access_ad == std::array<std::int16_t, 2>{-1, -1}; }},
      {"access_ad=0 3", [](const Settings& s) { return s.access_ad == std::array<std::int16_t, 2>{3, -1}; }},
      {"video_mode=", [](const Settings& s) { return s.video_mode.empty(); }},
      {"video_mode=cga ega", [](const Settings& s) { return s.video_mode == "cga"; }},
      {"printer=epson", [](const Settings& s) { return s.printer == "epson" && s.printer_mode == 0; }},
      {"printerfn=", [](const Settings& s) { return s.printerfn_set == 0; }},
      {"pcx=", [](const Settings& s) { return s.pcx_set == 0; }},
      {"pcx=a.pcx 70000 600", [](const Settings& s) {
         return s.pcx_set == 1 && s.pcx_width == 640 && s.pcx_height == 480;
       }},
      {"=3", [](const Settings& s) { return s.port == 0; }},
      {"; port=3", [](const Settings& s) { return s.port == 0; }},
      {"[port=3]", [](const Settings& s) { return s.port == 0; }},
  };
  for (const auto& c : cases) {
    Settings s;
    EXPECT_EQ(read_text(std::string(c.line) + "\n", s), 0) << c.line;
    EXPECT_TRUE(c.check(s)) << c.line;
  }
}

TEST_F(SettingsTest, ChecksAndMessagesInOrder) {
  struct Case {
    const char* text;
    int result;
    const char* message;
    bool beep, pause;
  } cases[] = {
      {"PeriodState=0\n", -2, "Invalid \"PeriodState\" line in ZEL.INI\n", false, false},
      {"PeriodState=0\nShutChargerOffDuringAD=2\n", -2, "Invalid \"PeriodState\" line in ZEL.INI\n", false, false},
      {"PeriodState=21\n", 0, "A \"PeriodState\" of 21seconds is ridiculus.  But OK to continue.\n", true, true},
      {"PeriodState=20\n", 0, "", false, false},
      {"MeasureChargerCurrent=0\n", 0, "", false, false},
      {"MeasureChargerCurrent=4\n", 0, "A \"MeasureChargerCurrent\" of 4seconds is ridiculus.  But OK to continue.\n", false, true},
      {"MeasureChargerCurrent=5\n", 0, "", false, false},
      {"MeasureChargerCurrent=-1\n", 0, "", false, false},
      {"ShutChargerOffDuringAD=2\n", -2, "Invalid \"ShutChargerOffDuringAD\" line in ZEL.INI\n", false, false},
      {"PeriodState=25\nShutChargerOffDuringAD=-1\n", -2,
       "A \"PeriodState\" of 25seconds is ridiculus.  But OK to continue.\n"
       "Invalid \"ShutChargerOffDuringAD\" line in ZEL.INI\n", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    clear_screen(ClearMode::Wipe);
    recorded_speaker().clear();
    Settings s;
    EXPECT_EQ(read_text(c.text, s), c.result);
    std::string shown = screen_text();
    shown.erase(shown.find_last_not_of('\n') + 1);
    std::string expected = c.message;
    if (!expected.empty()) expected.pop_back();
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(recorded_speaker().tones().size(), c.beep ? 1u : 0u);
    EXPECT_EQ(pending_pause(), c.pause);
  }
  // The reasons for refusing to start stay readable after the program ends.
  EXPECT_NE(kept_messages().find("Invalid \"ShutChargerOffDuringAD\" line in ZEL.INI\n"),
            std::string::npos);
}

TEST_F(SettingsTest, BadInputIsSkippedQuietly) {
  std::string text;
  text += "port=5\r\n";                       // CR LF
  text += ";" + std::string(79, 'x') + "port=7\n";  // the rest of an over-long line is no line
  text += std::string(79, 'x') + "=\nPeriodState=2\n";
  text += "colour";
  text += '\0';
  text += "=0\n";                 // NUL ends the line's text
  text += std::string("screen_saver=4\0junk\n", 20);
  text += "\x01\x02\xff\xfe=\x80\n";
  text += "garbage without equals\n";
  text += "\n\n";
  for (int i = 0; i < 20000; ++i) text += "unknown_key_" + std::to_string(i) + "=value\n";
  text += "spreadsheet=1";  // no final newline
  text += "\x1A";
  Settings s;
  EXPECT_EQ(read_text(text, s), 0);
  EXPECT_EQ(s.port, 5);
  EXPECT_EQ(s.PeriodState, 2);
  EXPECT_EQ(s.colour, 1);
  EXPECT_EQ(s.screen_saver, 4);
  EXPECT_EQ(s.spreadsheet, 1);
  EXPECT_EQ(screen_text().find_first_not_of('\n'), std::string::npos);

  // A text value whose line runs past 80 characters is skipped whole, not
  // stored cut short.
  Settings u;
  EXPECT_EQ(read_text("printerfn=" + std::string(75, 'p') + "\npcx=" + std::string(70, 'q') +
                          " 640 480 16\nvideo_mode=ega\n",
                      u),
            0);
  EXPECT_EQ(u.printerfn, "");
  EXPECT_EQ(u.printerfn_set, 0);
  EXPECT_EQ(u.pcx, "");
  EXPECT_EQ(u.pcx_height, 480);
  EXPECT_EQ(u.video_mode, "ega");

  // A folder of that name is no settings file.
  std::filesystem::remove("ZEL.INI");
  mkdir("ZEL.INI", 0755);
  Settings t;
  EXPECT_EQ(read_settings(t), -1);
}

TEST_F(SettingsTest, FoundInTheProgramDirectoryOrUnderAnotherCase) {
  write(dir_ + "progdir/ZEL.INI", "port=4\n");
  Settings s;
  EXPECT_EQ(read_settings(s), 0);
  EXPECT_EQ(s.file_name, dir_ + "progdir/ZEL.INI");
  EXPECT_EQ(s.port, 4);

  write("zel.ini", "port=3\n");
  Settings t;
  EXPECT_EQ(read_settings(t), 0);
  EXPECT_EQ(t.port, 3);
  EXPECT_EQ(t.file_name, "zel.ini");
  t.changed = true;
  write_settings(t);  // replaces that file, not a second one beside it
  EXPECT_FALSE(file_exists("ZEL.INI"));
  EXPECT_EQ(read("zel.ini").substr(0, 24), "ZEL Initialization File\n");
  EXPECT_EQ(read("zel.BAK"), "port=3\n");
}

// Beside a program in a build tree the file read is the one rewritten; an
// installed program's folder is never written, the working folder is.
TEST_F(SettingsTest, ARewriteOfTheProgramDirectoryFileOnlyInABuildTree) {
  const std::string prog = dir_ + "progdir/";
  for (bool installed : {false, true}) {
    SCOPED_TRACE(installed ? "installed" : "build tree");
    std::filesystem::remove("ZEL.INI");
    std::filesystem::remove(prog + "ZEL.BAK");
    set_program_directory(prog, installed);
    write(prog + "ZEL.INI", "port=4\n");
    Settings s;
    ASSERT_EQ(read_settings(s), 0);
    EXPECT_EQ(s.port, 4);
    s.colour = 0;
    s.changed = true;
    write_settings(s);
    EXPECT_FALSE(s.changed);
    const std::string written = installed ? "ZEL.INI" : prog + "ZEL.INI";
    EXPECT_EQ(s.file_name, written);
    EXPECT_NE(read(written).find("\nport=4\ncolour=0\n"), std::string::npos);
    EXPECT_EQ(file_exists("ZEL.INI"), installed);
    if (installed) {
      EXPECT_EQ(read(prog + "ZEL.INI"), "port=4\n");
      EXPECT_FALSE(file_exists(prog + "ZEL.BAK"));
      // Read again, the working folder's file wins.
      Settings again;
      ASSERT_EQ(read_settings(again), 0);
      EXPECT_EQ(again.file_name, "ZEL.INI");
      EXPECT_EQ(again.colour, 0);
    } else {
      EXPECT_EQ(read(prog + "ZEL.BAK"), "port=4\n");
    }
  }
}

TEST_F(SettingsTest, WritesOnlyWhenChangedWithTheExactLines) {
  Settings s;
  write_settings(s);
  EXPECT_FALSE(file_exists("ZEL.INI"));
  s.changed = true;
  write_settings(s);
  EXPECT_FALSE(s.changed);
  EXPECT_EQ(s.file_name, "ZEL.INI");
  EXPECT_EQ(read("ZEL.INI"), DEFAULT_FILE);

  s.port = 0x3F8;
  s.access_ad = {-1, 12};
  s.printer = "epson9";
  s.printer_mode = 2;
  s.vector_output = 1;
  s.printerfn = "out.prn";
  s.printerfn_set = 1;
  s.pcx = "g.pcx";
  s.pcx_set = 1;
  s.pcx_width = 800;
  s.video_mode = "cga";
  s.changed = true;
  write_settings(s);
  std::string text = read("ZEL.INI");
  EXPECT_NE(text.find("\nport=3f8\n"), std::string::npos);
  EXPECT_NE(text.find("\nscreen_saver=0\naccess_ad=1 12\n\n[graph options]\nvideo_mode=cga\n"),
            std::string::npos);
  EXPECT_NE(text.find("\n[printer options]\nprinter=epson9 2 1\ncolours=0 0 0 0 0\n"
                      "printerfn=out.prn\npcx=g.pcx 800 480 16\n"),
            std::string::npos);
  EXPECT_EQ(text.find("access_ad=0"), std::string::npos);
  EXPECT_EQ(read("ZEL.BAK"), DEFAULT_FILE);

  // What was written reads back the same.
  Settings back;
  EXPECT_EQ(read_settings(back), 0);
  EXPECT_EQ(back.port, 0x3F8);
  EXPECT_EQ(back.access_ad, s.access_ad);
  EXPECT_EQ(back.printer, "epson9");
  EXPECT_EQ(back.vector_output, 1);
  EXPECT_EQ(back.printerfn, "out.prn");
  EXPECT_EQ(back.pcx_width, 800);
  EXPECT_EQ(back.video_mode, "cga");
}

TEST_F(SettingsTest, RewriteInADottedFolderKeepsTheBackupBesideIt) {
  std::filesystem::create_directory("dir.d");
  write("dir.d/ZEL.INI", "port=1\n");
  Settings s;
  s.file_name = "dir.d/ZEL.INI";
  s.changed = true;
  write_settings(s);
  EXPECT_EQ(read("dir.d/ZEL.BAK"), "port=1\n");
  EXPECT_EQ(read("dir.d/ZEL.INI"), DEFAULT_FILE);
}

TEST_F(SettingsTest, AFailedWriteIsReportedAndKeptForAnotherTry) {
  Settings s;
  s.file_name = "no/such/dir/ZEL.INI";
  s.changed = true;
  write_settings(s);
  EXPECT_TRUE(s.changed);
  EXPECT_EQ(row(1), "Unable to save the settings in no/such/dir/ZEL.INI.");
  EXPECT_NE(standard_error_copy().find("Unable to save"), std::string::npos);
  EXPECT_TRUE(pending_pause());
}

TEST_F(SettingsTest, AccessAdIsSavedOnlyWhenItChanges) {
  Settings s;
  record_access_ad(s, -1, -1);
  EXPECT_FALSE(file_exists("ZEL.INI"));
  record_access_ad(s, 3, -1);
  EXPECT_FALSE(s.changed);
  EXPECT_NE(read("ZEL.INI").find("\naccess_ad=0 3\n\n"), std::string::npos);
}

}  // namespace
}  // namespace zel
