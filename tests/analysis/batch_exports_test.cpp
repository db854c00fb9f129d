#include "analysis/batch_exports.h"

#include "analysis/graph_plot_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <sys/wait.h>

#include "platform/output_node.h"
#include "reader_fixture.h"
#include "support/file_size_limit.h"
#include "support/test_files.h"

#include <csignal>
#include <unistd.h>

namespace zel {
namespace {

using test::ProgramRun;
using test::run_zel;

using test::contains;
using test::read_whole;
using test::readings;
using test::results_header;
using test::write_whole;

class BatchExportsTest : public test::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    dir_ = temp_dir();
  }
  int report(const std::string& name) {
    out_.str("");
    err_.str("");
    return report_command(name, out_, err_);
  }
  int csv(const std::string& name, const std::string& out_name = "-") {
    out_.str("");
    err_.str("");
    return csv_command(name, out_name, out_, err_);
  }
  std::string dir_;
  std::ostringstream out_, err_;
};

TEST_F(BatchExportsTest, TheReportOfBothChannels) {
  ASSERT_EQ(report(test::fixture_path("TWO_CH.ZEL")), 0);
  std::string s = out_.str();
  EXPECT_TRUE(s.starts_with(" Test date/time: 1996/03/05 10:20:30\n")) << s;
  EXPECT_TRUE(contains(s, " Channel 1:\n")) << s;
  EXPECT_TRUE(contains(s, "   Resistive load: 2.50\u03A9\n")) << s;  // UTF-8 for today's tools
  EXPECT_TRUE(contains(s, "   Column number: 2: current, channel : 2.\n")) << s;
  EXPECT_TRUE(s.ends_with("   2     2   1188.750mAh  1301.000mAh\n")) << s;
  EXPECT_EQ(err_.str(), "");
}

TEST_F(BatchExportsTest, WithoutASummaryTheReportHasTheTable) {
  write_whole(dir_ + "short.ZEL", results_header({0}) + "*discharge       1 0 0\n" +
                                      readings(0, 50, 10, {5.0}) + "*discharge       0 0 55 cap12.500\n");
  ASSERT_EQ(report(dir_ + "short"), 0);  // .ZEL is assumed
  EXPECT_TRUE(contains(out_.str(), "Unable to find cycle summary -- automatic extraction:\nChannel 1\n"
                                   " cycle|   Discharge   |   Charge      |\n"
                                   "  num.|   Capacity    |   Capacity    |\n"
                                   "    1 |      12.5 mAh |       0.0 mAh |\n"));
}

TEST_F(BatchExportsTest, FilesThatCannotBeRead) {
  write_whole(dir_ + "corrupt.ZEL", "Zelotron Data File\n\nchannel 0 1\n*battery_test 1 0\n");
  write_whole(dir_ + "v4.ZEL", "Zelotron Data File\n\nidentification 040\n*battery_test 1 0\n");
  write_whole(dir_ + "bad.ZEL", results_header({0}) + "*charge_quick    1 0 10\n");
  std::string many = results_header({0});
  for (int i = 0; i <= MAX_CYCLES; ++i) many += "*discharge       1 0 " + std::to_string(i) + "\n";
  write_whole(dir_ + "many.ZEL", many);
  const std::string too_many = "Insufficient memory to process the result data.\n65535 cycles successfully created.\n";
  struct Case {
    std::string name, message;
  } cases[] = {
      {dir_ + "missing.ZEL", "*ERROR* file \"" + dir_ + "missing.ZEL\" dosn't exist.\n"},
      {dir_, "*ERROR* file \"" + dir_ + "\" dosn't exist.\n"},
      {dir_ + "corrupt.ZEL", "*ERROR* Corrupt data file.\n"},
      {dir_ + "v4.ZEL", "Wrong version in test results file, unable to proceed.\n"},
      {dir_ + "bad.ZEL", "\n*ERROR* Charge before discharge -- unable to proceed.\n"},
      {dir_ + "many.ZEL", too_many},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(report(c.name), 1) << c.name;
    EXPECT_EQ(err_.str(), c.message);
    EXPECT_EQ(out_.str(), "");
  }
  EXPECT_EQ(csv(dir_ + "corrupt.ZEL"), 1);
  EXPECT_EQ(err_.str(), "*ERROR* Corrupt data file.\n");
  PlotRequest q;
  q.out = dir_ + "many.png";
  std::ostringstream plot_err;
  EXPECT_EQ(plot_command(dir_ + "many.ZEL", q, plot_err), 1);
  EXPECT_EQ(plot_err.str(), too_many);
}

TEST_F(BatchExportsTest, EveryReadingAsCsv) {
  ASSERT_EQ(csv(test::fixture_path("TWO_CH.ZEL")), 0);
  std::string s = out_.str();
  // Each channel's cycle and the charge of its phase so far come last, so
  // that no column moves: channel 1 by its 500 mA load, channel 2 by the
  // current column the test recorded for it; nothing for a failed reading,
  // nothing told of a charge without a current column.
  EXPECT_TRUE(s.starts_with("seconds,ch1_volts,ch1_phase,ch2_volts,ch2_phase,temperature_ext_ch1,current_ch2,"
                            "ch1_cycle,ch1_phase_mAh,ch2_cycle,ch2_phase_mAh\n"
                            "0,5.400,discharge,8.100,discharge,22.0,-500.0,1,0.000,1,0.000\n"))
      << s;
  EXPECT_TRUE(contains(s, "\n50,4.700,discharge,,discharge,22.5,-500.0,1,6.944,1,5.556\n"));  // a failed reading
  EXPECT_TRUE(contains(s, "\n100,4.600,recovery,6.000,discharge,23.0,400.0,1,0.000,1,12.222\n"));
  EXPECT_TRUE(contains(s, "\n200,5.800,standard,8.640,quick,24.0,400.0,1,,1,7.778\n"));
  EXPECT_TRUE(contains(s, "\n260,5.400,discharge,8.700,standard,24.6,-500.0,2,0.000,1,5.833\n"));
  EXPECT_TRUE(s.ends_with("\n590,5.600,trickle,8.400,trickle,27.9,400.0,2,,2,6.667\n"));
  EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 61);
}

TEST_F(BatchExportsTest, CsvOfADosFileIntoAFile) {
  ASSERT_EQ(csv(test::fixture_path("JUNE96.ZEL"), dir_ + "june.csv"), 0);
  EXPECT_EQ(out_.str(), "");
  std::string s = read_whole(dir_ + "june.csv");
  EXPECT_TRUE(s.starts_with("seconds,ch2_volts,ch2_phase,current_ch2,temperature_ch2,ch2_cycle,ch2_phase_mAh\n"
                            "0,7.900,discharge,-2000.0,24.0,1,0.000\n"))
      << s;
  EXPECT_TRUE(contains(s, "\n90,6.900,discharge,-2000.0,27.5,1,50.000\n")) << s;
  EXPECT_TRUE(s.ends_with("\n210,8.200,trickle,50.0,28.0,1,0.139\n")) << s;
  EXPECT_EQ(s.find('\r'), std::string::npos);
}

// A CSV that could not be written whole is never left as if it were: the
// older file stays, nothing of the attempt remains, and the status says so.
TEST_F(BatchExportsTest, CsvWriteFailures) {
  const std::string results = test::fixture_path("TWO_CH.ZEL");
  const std::string out = dir_ + "two.csv";
  write_whole(out, "older\n");
  {
    test::FileSizeLimit disk_full(1000);  // EFBIG after 1000 bytes
    EXPECT_EQ(csv(results, out), 1);
  }
  EXPECT_EQ(err_.str(), "zel: cannot write " + out + ": File too large\n");
  EXPECT_EQ(read_whole(out), "older\n");
  EXPECT_FALSE(std::filesystem::exists(out + ".part"));

  std::filesystem::create_directory(dir_ + "folder");
  struct Case {
    std::string name, message;
  } cases[] = {
      {"/dev/full", "zel: cannot write /dev/full: No space left on device\n"},  // in place
      {dir_ + "folder", "zel: cannot write " + dir_ + "folder: Is a directory\n"},
      {dir_ + "gone/x.csv", "zel: cannot write " + dir_ + "gone/x.csv.part: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(csv(results, c.name), 1) << c.name;
    EXPECT_EQ(err_.str(), c.message);
  }
  if (const std::string disk = test::empty_disk(); !disk.empty()) {
    EXPECT_EQ(csv(results, disk), 1);
    EXPECT_EQ(err_.str(), "zel: cannot write " + disk + ": not a file, a character device or a pipe\n");
  }

  // A device or a pipe takes the rows in place; a file takes its name when done.
  ASSERT_EQ(csv(results, "/dev/null"), 0);
  ASSERT_EQ(csv(results, out), 0);
  EXPECT_TRUE(read_whole(out).starts_with("seconds,"));
  EXPECT_EQ(test::TempFolder::names_in(dir_), (std::vector<std::string>{"folder", "two.csv"}));

  // Standard output whose reader has gone: EPIPE, as once SIGPIPE is ignored.
  auto old_handler = std::signal(SIGPIPE, SIG_IGN);
  for (bool report_it : {false, true}) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ::close(ends[0]);
    OutputStream gone(OutputFd(ends[1]), LineEnds::AsWritten);
    err_.str("");
    if (report_it) {
      EXPECT_EQ(report_command(results, gone, err_), 1);
      EXPECT_EQ(err_.str(), "zel: cannot write the report: Broken pipe\n");
    } else {
      EXPECT_EQ(csv_command(results, "-", gone, err_), 1);
      EXPECT_EQ(err_.str(), "zel: cannot write the CSV to standard output: Broken pipe\n");
    }
  }
  std::signal(SIGPIPE, old_handler);
}

TEST_F(BatchExportsTest, CsvSkipsWhatIsNoReading) {
  write_whole(dir_ + "odd.ZEL", results_header({0, 1}) + "*discharge       1 0 0\n" + "0 5.000 6.000 \n" +
                                    "garbage line\n" + "1.5 5.000 6.000 \n" + std::string(5000, '9') +
                                    " 1.0 \n" + "2 5.000 \n" + "3 x 6.000 \n" + "*battery_test 0 4\n" +
                                    "4 9.000 9.000 \n");
  ASSERT_EQ(csv(dir_ + "odd.ZEL"), 0);
  // No load in the header: the discharge's charge is not told.
  EXPECT_EQ(out_.str(), "seconds,ch1_volts,ch1_phase,ch2_volts,ch2_phase,ch1_cycle,ch1_phase_mAh,ch2_cycle,ch2_phase_mAh\n"
                        "0,5.000,discharge,6.000,,1,,,\n"
                        "2,5.000,discharge,,,1,,,\n"
                        "3,,discharge,6.000,,1,,,\n");
  // Never over the results file itself.
  EXPECT_EQ(csv(dir_ + "odd.ZEL", dir_ + "odd.ZEL"), 1);
  EXPECT_TRUE(read_whole(dir_ + "odd.ZEL").starts_with("Zelotron Data File"));
}

// One damaged byte in the start record: every command either gives what
// the whole file gives, or fails with a message. None of them may drop the
// readings quietly.
TEST_F(BatchExportsTest, ADamagedStartRecordIsNeverReadAsAnEmptyTest) {
  const std::string whole = read_whole(test::fixture_path("TWO_CH.ZEL"));
  const std::string record = "*battery_test 1 0\n";
  const std::size_t at = whole.find(record);
  ASSERT_NE(at, std::string::npos);
  std::vector<std::pair<std::string, std::string>> variants;  // what, file
  for (std::size_t i = 0; i < record.size(); ++i) {
    const std::string pos = " at " + std::to_string(i);
    for (int bit = 0; bit < 8; ++bit) {
      std::string v = whole;
      v[at + i] = static_cast<char>(v[at + i] ^ (1 << bit));
      variants.emplace_back("bit " + std::to_string(bit) + pos, v);
    }
    std::string nul = whole, gone = whole;
    nul[at + i] = '\0';
    gone.erase(at + i, 1);
    variants.emplace_back("NUL" + pos, nul);
    variants.emplace_back("deleted" + pos, gone);
  }

  const std::string name = dir_ + "T.ZEL";
  struct Outputs {
    int report, csv, plot;
    std::string report_out, csv_out, plot_out, report_err, csv_err, plot_err;
  };
  auto run_all = [&](const std::string& bytes) {
    write_whole(name, bytes);
    Outputs o{};
    o.report = report(name);
    o.report_out = out_.str();
    o.report_err = err_.str();
    o.csv = csv(name);
    o.csv_out = out_.str();
    o.csv_err = err_.str();
    PlotRequest q;
    q.out = dir_ + "T.png";
    q.width = q.height = PLOT_SIZE_MIN;
    std::ostringstream plot_err;
    std::filesystem::remove(q.out);
    o.plot = plot_command(name, q, plot_err);
    o.plot_out = read_whole(q.out);
    o.plot_err = plot_err.str();
    return o;
  };
  const Outputs good = run_all(whole);
  ASSERT_EQ(good.report + good.csv + good.plot, 0) << good.report_err << good.csv_err << good.plot_err;
  int failed = 0;
  for (const auto& [what, bytes] : variants) {
    SCOPED_TRACE(what);
    const Outputs o = run_all(bytes);
    const std::pair<int, std::pair<std::string, std::string>> runs[] = {
        {o.report, {o.report_out, o.report_err}},
        {o.csv, {o.csv_out, o.csv_err}},
        {o.plot, {o.plot_out, o.plot_err}},
    };
    const std::string want[] = {good.report_out, good.csv_out, good.plot_out};
    for (std::size_t k = 0; k < 3; ++k) {
      const auto& [status, output] = runs[k];
      if (status == 0) EXPECT_TRUE(output.first == want[k]) << k << ": " << output.second;
      else EXPECT_NE(output.second, "") << k;
      failed += status != 0;
    }
  }
  // Most of the damage cannot be read past.
  EXPECT_GT(failed, 0);
}

// A long file of every kind of line and token a results file can hold, as
// written and damaged: readings with failed and odd values, tabs, CR LF,
// short and over-long lines, phase records good and bad, lines after the
// end. Its CSV must keep its bytes exactly; the checksums were taken from
// the stream-by-stream writer the buffered one replaced.
std::string every_kind_of_line(int lines, std::uint32_t seed) {
  std::uint32_t state = seed;
  auto next = [&state](std::uint32_t n) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % n;
  };
  const char* const odd[] = {"-1.000", "-1", "-1.00000001", "-0.99999999", "-1.0000001", "inf", "nan",
                             "-inf", "1e3", "+5.000", "--1", "-+1", "+-1", "5.", ".5", ".", "abc",
                             "1.2.3", "12345678", "123456789012", "1000000000000000000000000000000000000000000",
                             "0x10", "-0.000", "+", "-", "1e30", "-500.0", "0.0005", "4.8e-1"};
  const char* const times[] = {"-5", "+5", "9999999999", "12345678901", "abc", "0005", "-2147483648", "2147483648"};
  const char* const records[] = {"*discharge 2 0 ", "*discharge 1 5 ", "*charge_foo 1 0 ", "*battery_test 1 ",
                                 "*discharge", "*discharge 1 0", "*cycle_start", "*charge_quick 1 x "};
  const char* const phases[] = {"*discharge       1 ", "*discharge       0 ", "*charge_quick    1 ",
                                "*charge_quick    0 ", "*charge_standard 1 ", "*charge_standard 0 ",
                                "*charge_trickle  1 ", "*charge_trickle  0 "};
  std::string s;
  int t = 0;
  for (int i = 0; i < lines; ++i) {
    const std::uint32_t kind = next(100);
    const std::string end = next(10) == 0 ? "\r\n" : "\n";
    t += static_cast<int>(next(4));
    if (next(200) == 0) t -= 7;
    if (kind < 4) {
      s += phases[next(8)] + std::to_string(next(2)) + ' ' + std::to_string(t) +
           (next(2) ? " cap" + std::to_string(next(2000)) + ".500" : "") + end;
      continue;
    }
    if (kind == 4) {
      s += records[next(8)] + std::to_string(t) + end;
      continue;
    }
    if (kind == 5) {
      s += next(2) ? end : std::string(next(3), ' ') + end;
      continue;
    }
    std::string line = kind == 6 ? times[next(8)] : std::to_string(t);
    const int tokens = kind == 7 ? static_cast<int>(next(8)) : 7;
    for (int k = 0; k < tokens; ++k) {
      line += next(20) == 0 ? (next(2) ? "\t" : "  ") : " ";
      if (next(8) == 0) {
        line += odd[next(sizeof odd / sizeof *odd)];
      } else if (k >= 2 && next(3) == 0) {
        line += "-225.0";  // a charge of 1/16 mAh a second: halves of the last digit, exactly
      } else {
        const int v = static_cast<int>(next(9000)) - (k >= 3 ? 4500 : 0);
        char text[32];
        std::snprintf(text, sizeof text, k < 2 ? "%.3f" : "%.1f", v / (k < 2 ? 1000.0 : 10.0));
        line += text;
      }
    }
    line += ' ';
    if (kind == 8) line.resize(4094 + next(5), ' ');  // about the longest piece a reading may be
    if (kind == 9) line.insert(next(static_cast<std::uint32_t>(line.size())), 1, '\0');
    s += line + end;
  }
  s += "*battery_test 0 " + std::to_string(t) + "\n\n1 2.000 3.000 \n";
  return s;
}

std::uint64_t fnv1a(std::string_view s) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

TEST_F(BatchExportsTest, CsvKeepsItsBytesOverEveryKindOfLine) {
  const std::string loads = "I_load 0 500.000mA\nR_load 0 4.000\xEA\nI_load 1 0.000mA\nR_load 1 2.500\xEA\n";
  struct Case {
    std::vector<int> channels;
    std::string extra;
    std::uint64_t checksum;
    std::size_t rows;
  } cases[] = {
      {{0, 1},
       loads +
           "additional 0 temperature 128\nadditional 1 current 1\nadditional 2 temperature 0\n"
           "additional 3 slope-mV/min 1\nadditional 4 temperature 128\n",
       9456880260196513269ull, 37231},
      {{1}, "I_load 1 300.000mA\nadditional 0 current 0\nadditional 1 temperature 129\n", 9516529290999369815ull,
       37231},
  };
  for (const Case& c : cases) {
    const std::string file = dir_ + "every.ZEL";
    write_whole(file, results_header(c.channels, c.extra) + every_kind_of_line(40000, 7));
    ASSERT_EQ(csv(file), 0) << err_.str();
    const std::string s = out_.str();
    EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), c.rows + 1) << c.extra;
    EXPECT_EQ(fnv1a(s), c.checksum) << c.extra;
    // The same bytes into a file.
    ASSERT_EQ(csv(file, dir_ + "every.csv"), 0) << err_.str();
    EXPECT_EQ(read_whole(dir_ + "every.csv"), s);
    // A disk that fills a few pieces into the rows: the file before stays.
    {
      test::FileSizeLimit disk_full(3 * 65536 + 100);
      EXPECT_EQ(csv(file, dir_ + "every.csv"), 1);
    }
    EXPECT_EQ(err_.str(), "zel: cannot write " + dir_ + "every.csv: File too large\n");
    EXPECT_EQ(read_whole(dir_ + "every.csv"), s);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "every.csv.part"));
  }
}

TEST_F(BatchExportsTest, TheProgramsOptions) {
  std::string file = "'" + test::fixture_path("JUNE96.ZEL") + "'";
  ProgramRun listing = run_zel("--report " + file);
  EXPECT_EQ(listing.status, 0);
  EXPECT_TRUE(contains(listing.out, " Channel 2:\n   Cut off voltage: 1.10V/cell\n")) << listing.out;
  ProgramRun rows = run_zel("--csv - " + file);
  EXPECT_EQ(rows.status, 0);
  EXPECT_TRUE(rows.out.starts_with("seconds,ch2_volts,")) << rows.out;
  ProgramRun missing = run_zel("--report '" + dir_ + "none.ZEL'");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "*ERROR* file \"" + dir_ + "none.ZEL\" dosn't exist.\n");
  EXPECT_EQ(run_zel("--report").status, 2);
  EXPECT_EQ(run_zel("--report --csv x.csv " + file).status, 2);
  ProgramRun help = run_zel("--help");
  EXPECT_TRUE(contains(help.out, "  --report            ")) << help.out;
  EXPECT_TRUE(contains(help.out, "  --csv OUT           ")) << help.out;
}

}  // namespace
}  // namespace zel
