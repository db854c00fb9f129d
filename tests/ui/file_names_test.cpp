#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "ui/console_helpers.h"
#include "ui/field_entry.h"
#include "ui/file_names.h"
#include "support/test_platform.h"

namespace zel {
namespace {

class FileNamesTest : public test::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    dir_ = temp_dir();
    clear_screen(ClearMode::DropPause);
    forget_pushed_key();
  }
  static void touch(const std::string& name) { std::ofstream(name) << "x"; }
  int ask(std::string& name, std::string_view ext, std::string_view program_dir = {},
          std::string_view suggested = {}) {
    return ask_file_name(name, "File: ", ext, con(), program_dir, suggested);
  }
  std::string dir_;
};

TEST_F(FileNamesTest, DefaultExtensionRules) {
  struct Case {
    const char* keys;
    const char* ext;
    int result;
    const char* name;
    bool ignored;  // "  File extension ignored."
  } cases[] = {
      {"test.txt <Enter>", ".bap", 0, "test.bap", true},
      {"test <Enter>", ".bap", 0, "test.bap", false},
      {"TEST.BAP <Enter>", ".bap", 0, "TEST.BAP", false},  // same but for case: kept as typed
      {"sub/pack.old <Enter>", ".bap", 0, "sub/pack.bap", true},
      {"test. <Enter>", ".bap", 0, "test.bap", true},
      {"test.txt <Enter>", "", 0, "test.txt", false},
      {"a <Esc>", ".bap", -1, "", false},
      {"<Enter> x <Enter>", ".bap", 0, "x.bap", false},  // an answer is compulsory
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    clear_screen(ClearMode::Wipe);
    type(c.keys);
    std::string name;
    EXPECT_EQ(ask(name, c.ext), c.result);
    if (c.result == 0) {
      EXPECT_EQ(name, c.name);
    }
    EXPECT_EQ(screen_text().find("  File extension ignored.") != std::string::npos, c.ignored);
    // The change is read before the next page: it waits for a key.
    EXPECT_EQ(pending_pause(), c.ignored);
    clear_screen(ClearMode::DropPause);
  }
}

TEST_F(FileNamesTest, TypedNamesKeepTheirLimitAndPathCharacters) {
  type(std::string(90, 'a') + " <Enter>");
  std::string name;
  EXPECT_EQ(ask(name, ""), 0);
  EXPECT_EQ(name, std::string(80, 'a'));

  // '/' is typed as a separator; '\' and blanks are no file-name characters.
  type("\"/tmp/a\\\\b c\" <Enter>");
  EXPECT_EQ(ask(name, ""), 0);
  EXPECT_EQ(name, "/tmp/abc");

  // "<>" in the buffer allows an empty answer.
  type("<Enter>");
  name = "<>";
  EXPECT_EQ(ask(name, ""), 0);
  EXPECT_EQ(name, "");
}

TEST_F(FileNamesTest, WildcardsListTheMatchesAndAskAgain) {
  for (const char* f : {"one.bap", "TWO.BAP", "three.bap", "four.txt", "five.bap", "six.bap",
                        "seven.bap", "eight.bap"})
    touch(f);
  std::filesystem::create_directory("folder.bap");
  type("* <Enter> pick <Enter>");
  std::string name;
  EXPECT_EQ(ask(name, ".bap"), 0);
  EXPECT_EQ(name, "pick.bap");
  // The listing replaced the first prompt; its rows hold six names each,
  // 13 columns apart from column 2, sorted; folders are left out.
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(row(2), "Directory for path: " + current_directory());
  EXPECT_EQ(row(3), " TWO.BAP      eight.bap    five.bap     one.bap      seven.bap    six.bap");
  EXPECT_EQ(row(4), " three.bap");
  EXPECT_EQ(row(5), "File: pick");
  EXPECT_EQ(screen_text().find("four.txt"), std::string::npos);
}

TEST_F(FileNamesTest, ListingsWithAPathNameThePatternAndLongNamesNeverOverlap) {
  std::filesystem::create_directory("sub");
  touch("sub/a_really_long_file_name.zel");
  touch("sub/b.zel");
  touch("sub/C.ZEL");
  std::ostringstream out;
  list_directory("sub/*.zel", out);
  EXPECT_EQ(out.str(),
            "\nDirectory for path: sub/*.zel\n C.ZEL\n a_really_long_file_name.zel\n b.zel\n");
  std::ostringstream none;
  list_directory("sub/*.none", none);
  EXPECT_EQ(none.str(), "");

  con() << set_xy(1, 10);
  list_directory("sub/*.zel", con());
  EXPECT_EQ(row(12), " C.ZEL");
  EXPECT_EQ(row(13), " a_really_long_file_name.zel");
  EXPECT_EQ(row(14), " b.zel");
}

// Six to a row in columns of 13; a name too long for its column has a row
// to itself, so that no name is ever split at the screen's edge.
TEST_F(FileNamesTest, LongNamesInTheListingGetARowOfTheirOwn) {
  struct Case {
    std::vector<std::string> names;  // in the listing's order
    std::vector<std::string> rows;
  } cases[] = {
      {{"a1", "a2", "a3", "a4", "a5", "a6", "a7"},
       {" a1           a2           a3           a4           a5           a6", " a7"}},
      {{"b12345678901", "c"}, {" b12345678901 c"}},  // 12 characters still fit
      {{"d", "e", "f", "g_another_long_name_here", "h", "i"},
       {" d            e            f", " g_another_long_name_here", " h            i"}},
      {{"i", "j_long_long_long_name", "k_long_long_long_name"},
       {" i", " j_long_long_long_name", " k_long_long_long_name"}},
      {{"n\xc3\xbc_1234567.b", "o"}, {" n\xc3\xbc_1234567.b o"}},  // counted as shown
      {{std::string(79, 'l')}, {" " + std::string(79, 'l')}},
      {{std::string(80, 'm')}, {std::string(80, 'm')}},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string folder = "list" + std::to_string(n++);
    std::filesystem::create_directory(folder);
    for (const auto& name : c.names) touch(folder + "/" + name);
    clear_screen(ClearMode::Wipe);
    list_directory(folder + "/*", con());
    for (std::size_t r = 0; r < c.rows.size(); ++r)
      EXPECT_EQ(row(static_cast<int>(r) + 3), c.rows[r]) << folder << " row " << r;
    EXPECT_EQ(row(static_cast<int>(c.rows.size()) + 3), "") << folder;
  }
}

// The screen and the keys speak CP437; the system names files in UTF-8.
// (The screen's text reads back as UTF-8.)
TEST_F(FileNamesTest, NamesGoToTheSystemInUtf8AndAreListedInCp437) {
  // m, u umlaut (CP437 0x81), ller: the file the system sees is UTF-8.
  type("<0x0081> ller <Enter>");
  std::string name;
  EXPECT_EQ(ask(name, ".bap"), 0);
  EXPECT_EQ(name, "\xc3\xbcller.bap");
  type("m <0x0081> ller <Enter>");
  EXPECT_EQ(ask(name, ".bap"), 0);
  EXPECT_EQ(name, "m\xc3\xbcller.bap");

  touch("m\xc3\xbcller.bap");
  touch("\xe2\x82\xac.bap");  // the euro sign: CP437 has none
  clear_screen(ClearMode::Wipe);
  type("* <Enter> <Esc>");
  EXPECT_EQ(ask(name, ".bap"), -1);
  EXPECT_NE(screen_text().find("\n m\xc3\xbcller.bap   ?.bap\n"), std::string::npos)
      << screen_text();

  // A suggestion is shown in CP437 and, taken as offered, stays as it was,
  // even with a character the screen cannot show.
  clear_screen(ClearMode::Wipe);
  type("<Enter>");
  EXPECT_EQ(ask(name, ".bap", {}, "\xe2\x82\xac-m\xc3\xbcller.bap"), 0);
  EXPECT_EQ(row(1), "File: ?-m\xc3\xbcller.bap");  // the screen's text, as UTF-8
  EXPECT_EQ(name, "\xe2\x82\xac-m\xc3\xbcller.bap");
  type("<Backspace> <Backspace> <Backspace> <Backspace> <Enter>");
  EXPECT_EQ(ask(name, "", {}, "m\xc3\xbcller.bap"), 0);
  EXPECT_EQ(name, "m\xc3\xbcller");
}

TEST_F(FileNamesTest, DoubleStarListsTheProgramDirectoryToo) {
  std::filesystem::create_directory("prog");
  touch("here.bap");
  touch("prog/there.BAP");
  std::string program_dir = dir_ + "prog/";
  type("** <Enter> <Esc>");
  std::string name;
  EXPECT_EQ(ask(name, ".bap", program_dir), -1);
  std::string text = screen_text();
  EXPECT_NE(text.find("Directory for path: " + current_directory() + "\n here.bap"), std::string::npos) << text;
  EXPECT_NE(text.find("Directory for path: " + program_dir + "**.bap\n there.BAP"), std::string::npos) << text;

  // Run from the program directory, it is listed once.
  std::filesystem::current_path(program_dir);
  clear_screen(ClearMode::Wipe);
  type("** <Enter> <Esc>");
  EXPECT_EQ(ask(name, ".bap", program_dir), -1);
  text = screen_text();
  EXPECT_EQ(text.find("Directory for path: "), text.rfind("Directory for path: "));
  std::filesystem::current_path(dir_);
}

TEST_F(FileNamesTest, TheSuggestedNameIsOfferedOnTheFirstPassOnly) {
  touch("a.zel");
  type("<Enter>");
  std::string name;
  EXPECT_EQ(ask(name, ".zel", {}, "TEST1"), 0);
  EXPECT_EQ(name, "TEST1.zel");
  EXPECT_EQ(row(1), "File: TEST1");

  clear_screen(ClearMode::Wipe);
  type("<Backspace> 2 <Enter>");
  EXPECT_EQ(ask(name, ".zel", {}, "TEST1"), 0);
  EXPECT_EQ(name, "TEST2.zel");

  clear_screen(ClearMode::Wipe);
  type("* <Enter> <Enter> b <Enter>");  // after the listing Enter alone is refused
  EXPECT_EQ(ask(name, ".zel", {}, "*"), 0);
  EXPECT_EQ(name, "b.zel");
}

TEST_F(FileNamesTest, TheListingClearsWithoutServingThePendingPause) {
  touch("a.zel");
  hit_any_key(PauseMode::Arm);
  type("* <Enter> b <Enter>");
  std::string name;
  EXPECT_EQ(ask(name, ".zel"), 0);
  EXPECT_TRUE(pending_pause());
}

}  // namespace
}  // namespace zel
