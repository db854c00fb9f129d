#include "analysis/spreadsheet_export.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "analysis/results_reader.h"
#include "reader_fixture.h"

namespace zel {
namespace {

using test::contains;
using test::read_whole;
using test::readings;
using test::results_header;
using test::write_whole;

class SpreadsheetExportTest : public test::ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    settings_.spreadsheet = 1;
  }
  int export_file(const std::string& name, const std::string& answers) {
    EXPECT_TRUE(open_results_file(r(), dir_ + name));
    int rc = read_to_range(answers);
    return rc != READ_GO_ON ? rc : reduce_readings(r());
  }
};

TEST_F(SpreadsheetExportTest, TheFileByteForByte) {
  write_whole(dir_ + "Two_Ch.ZEL", read_whole(test::fixture_path("TWO_CH.ZEL")));
  std::ostringstream& text = capture();
  ASSERT_EQ(export_file("Two_Ch.ZEL", "0 <Enter> 2 <Enter> c n n"), READ_GO_ON);
  // Beside the results file, its name's case kept.
  EXPECT_EQ(read_whole(dir_ + "Two_Ch.PRN"), read_whole(test::fixture_path("TWO_CH.PRN")));
  EXPECT_TRUE(contains(text.str(), "\nResults being written to \"" + dir_ + "Two_Ch.PRN\".\n"));
}

TEST_F(SpreadsheetExportTest, OneChannelRowsAndLongLines) {
  std::string desc(100, 'd');
  std::string text = results_header({0}, "desc " + desc + "\n") + "*discharge       1 0 0\n" +
                     readings(0, 740, 10, {5.0}) + "750 4.250 \n*discharge       0 0 750 cap1.0\n" +
                     "*battery_test 0 760\n\n" + "ch1 " + std::string(90, 'x') + "\n";
  write_whole(dir_ + "one.zel", text);
  ASSERT_EQ(export_file("one.zel", "<Enter> n"), READ_GO_ON);
  std::string prn = read_whole(dir_ + "one.PRN");
  EXPECT_TRUE(contains(prn, "\"desc " + desc.substr(0, 75) + "\"\n\"" + desc.substr(75) + "\"\n"));
  EXPECT_TRUE(contains(prn, "\"time(min)\" \"chan1\" \n0.00; ; 5.000 \n0.17; ; 5.000 \n"));
  EXPECT_TRUE(contains(prn, "\n12.50; ; 4.250 \n\n\"ch1 " + std::string(76, 'x') + "\"\n\"" +
                                std::string(14, 'x') + "\"\n"));
}

TEST_F(SpreadsheetExportTest, AFileThatCannotBeCreated) {
  write_whole(dir_ + "t.ZEL", read_whole(test::fixture_path("JUNE96.ZEL")));
  std::filesystem::create_directory(dir_ + "t.PRN");
  ASSERT_EQ(export_file("t.ZEL", "<Enter> n"), READ_REPORTED);
  EXPECT_EQ(errors(), "Output file \"" + dir_ + "t.PRN\" is unopenable.\n"
                      "Try again without writing to spreadsheet file option.\n");
}

TEST_F(SpreadsheetExportTest, TheNameReplacesTheExtension) {
  EXPECT_EQ(spreadsheet_name("runs/june.2/TEST1.ZEL"), "runs/june.2/TEST1.PRN");
  EXPECT_EQ(spreadsheet_name("a.zel"), "a.PRN");
  EXPECT_EQ(spreadsheet_name("noext"), "noext.PRN");
}

}  // namespace
}  // namespace zel
