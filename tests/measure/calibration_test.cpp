/*
 * Checks how the text of a calibration file becomes ideal and measured values, and how those
 * values are then judged. Most tests take one complete good text, change or add a few lines, write
 * it as ZEL.CAL and load it into a fresh Calibration, then compare the return value, the fields,
 * the plausibility answers and the screen. Loading answers 0 for a file that was read, 1 when none
 * is found and 2 for a wrong version. The plausibility check answers 0 for good, 1 for bad and 2
 * for a field that has no rule.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "measure/calibration.h"
#include "platform/console.h"
#include "platform/files.h"
#include "support/test_platform.h"

namespace zel {
namespace {

using Lines = std::vector<std::string>;

// Ideal current of each load step in mA, indexed by step number. The spacing is uneven and 900 is
// absent, so a step cannot be computed from its current: 800 is step 9 and 1000 is step 10.
const float LOADS[16] = {0, 50, 100, 200, 300, 400, 500, 600, 700, 800, 1000, 1100, 1200, 1300, 1400, 1500};

// Default stream formatting keeps six significant digits and drops trailing zeros, so 50.5 is
// written as "50.5" where std::to_string would give "50.500000".
std::string num(double v) {
  std::ostringstream o;
  o << v;
  return o.str();
}

// A complete, plausible file, as a unit's factory would write it.
Lines good_lines() {
  // These lines hold for the whole unit; the loop below adds the lines that start with a channel
  // number. In a pair such as "ADref: 2.5 2.49" the ideal value comes first and the measured one
  // second.
  Lines l = {"ZEL calibration file", "* a comment line", "",
             "version: 3", "model: VEREVI", "serial_number: 512", "options: 1 10 0",
             "PowerSupply: 1471", "ADref: 2.5 2.49", "supplyV: 15 15.1", "supplyR: 68000 8200"};
  for (int c = 0; c < 2; ++c) {
    std::string ch = std::to_string(c) + " ";
    l.push_back("limits: " + ch + "10 1500 60");
    l.push_back("fan: " + ch + "5 50");
    l.push_back("chargerV: " + ch + "15 14.9");
    l.push_back("temp: " + ch + "1.3 1.31");
    l.push_back("cal: " + ch + "0 5 5.01");
    l.push_back("cal: " + ch + "1 20 19.9");
    // Steps 1 to 15 measure 1% high, so 50 becomes 50.5 and 1500 becomes 1515, well inside the 10%
    // tolerance. Step 0 cannot be off by a percentage of its ideal 0 mA; its 2 mA passes through
    // the fixed 10 mA that the load rule allows on top.
    for (int j = 0; j < 16; ++j)
      l.push_back("load: " + ch + std::to_string(j) + " " + num(LOADS[j]) + " " +
                  num(j == 0 ? 2 : LOADS[j] * 1.01));
    l.push_back("IAmpGain: " + ch + "1000 995 1.5");
    l.push_back("ISource: " + ch + "1200 1185");
    const char* attn[4] = {"18000", "10000", "13000", "6800"};
    for (int k = 0; k < 4; ++k) l.push_back("attn: " + ch + std::to_string(k) + " " + attn[k]);
    l.push_back("IShunt: " + ch + "0.1");
    l.push_back("IShuntS: " + ch + "1.5");
    l.push_back("IAmpRes: " + ch + "9100");
    l.push_back("LEDR: " + ch + "2200");
  }
  return l;
}

// The line end is a parameter so that the same content can also be written with CR LF. Each line
// gets one, the last included; tests that need an unfinished last line append it to the result.
std::string text_of(const Lines& lines, const std::string& eol = "\n") {
  std::string t;
  for (const auto& l : lines) t += l + eol;
  return t;
}

// The good file with every line that begins with `prefix` replaced by
// `with` (dropped when `with` is empty), and `extra` lines at the end.
std::string edited(const std::string& prefix, const std::string& with, const Lines& extra = {}) {
  // Every matching line is replaced, so the prefix must be as long as the change is narrow: "fan:"
  // hits the lines of both channels, "fan: 1" just those of channel 1. The space that ends "load:
  // 1 5 " closes the step number; a prefix "load: 1 1" would also catch steps 10 to 15.
  Lines out;
  for (const auto& l : good_lines()) {
    // An empty prefix would match at position 0 of every line, so it is taken to mean that nothing
    // is replaced.
    if (!prefix.empty() && l.rfind(prefix, 0) == 0) {
      if (!with.empty()) out.push_back(with);
      continue;
    }
    out.push_back(l);
  }
  // The extra lines come last, so for keywords where a later line wins they override the good
  // values above them.
  out.insert(out.end(), extra.begin(), extra.end());
  return text_of(out);
}
std::string with_lines(const Lines& extra) { return edited("", "", extra); }

class CalibrationTest : public test::PlatformTest {
 protected:
  // The base class is set up first, because the temporary directory is asked for right after it.
  // The old program directory is saved before it is overwritten. The new one is only a name here:
  // a test that wants a file in prog/ has to create the directory itself.
  void SetUp() override {
    PlatformTest::SetUp();
    dir_ = temp_dir();
    old_program_dir_ = program_directory();
    set_program_directory(dir_ + "prog/");
  }
  // The program directory outlives the fixture, so it is put back here; otherwise later tests in
  // the same process would search a directory that belongs to this one.
  void TearDown() override {
    set_program_directory(old_program_dir_);
    PlatformTest::TearDown();
  }
  // Binary mode keeps CR, NUL and Ctrl-Z bytes exactly as the test wrote them. The stream is a
  // temporary that is destroyed at the end of the statement, which closes the file before anything
  // loads it.
  static void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  // Goes through the real file search: the text is put in the current directory, which is searched
  // before the program directory. A second call in the same test replaces the file.
  int load_text(Calibration& cal, const std::string& text) {
    write("ZEL.CAL", text);
    return cal.load_calibration();
  }
  // Reads from a stream, so no file is needed and none is left behind. The check is an EXPECT
  // because a fatal ASSERT cannot be used in a function that returns a value.
  static Calibration good() {
    Calibration cal;
    std::istringstream in(text_of(good_lines()));
    EXPECT_EQ(cal.read_calibration(in), 0);
    return cal;
  }

  std::string dir_;
  std::string old_program_dir_;
};

TEST_F(CalibrationTest, DefaultsOfAFreshCalibration) {
  Calibration cal;
  // The tolerance is a fraction, so 0.1 lets a measured value lie 10% away from its ideal one.
  EXPECT_FLOAT_EQ(cal.tolerance, 0.1f);
  // The expected version stands on the ideal side from the start, while the measured one begins as
  // 0xFFFF, a value no accepted file gives. Most numbers that a file should supply start at -1 in
  // the same way, so a missing line is told apart from a real 0.
  EXPECT_EQ(cal.ideal.version, 3);
  EXPECT_EQ(cal.measured.version, 0xFFFF);
  EXPECT_EQ(cal.ideal.serial_number, 0xFFFF);
  EXPECT_EQ(cal.measured.serial_number, 0);
  EXPECT_FLOAT_EQ(cal.ideal.temp[1], 1.3f);
  EXPECT_FLOAT_EQ(cal.measured.temp[1], -1.0f);
  EXPECT_FLOAT_EQ(cal.measured.ishunt_s[0], 1.5f);
  EXPECT_FLOAT_EQ(cal.ideal.ishunt_s[0], -1.0f);
  EXPECT_EQ(cal.ideal.ibias[0].given, -1);
  EXPECT_EQ(cal.measured.ibias[0].given, 0);
  EXPECT_FLOAT_EQ(cal.measured.load[1][15], -1.0f);
  EXPECT_FLOAT_EQ(cal.measured.attn[1][3], -1.0f);
  EXPECT_FLOAT_EQ(cal.measured.iamp_offset[0], 0.0f);
  EXPECT_EQ(cal.measured.extended_ad, 0);
  EXPECT_EQ(cal.measured.external_unit[1].present, 0);
  EXPECT_EQ(cal.measured.additional_channel[1].ad_input, -1);
  EXPECT_EQ(cal.measured.additional_channel[0].name, "???");
  // Comparing addresses shows that the accessors hand out the members themselves and not copies.
  EXPECT_EQ(&cal.measured_data(), &cal.measured);
  EXPECT_EQ(&cal.ideal_data(), &cal.ideal);
  // An object that has read nothing must fail the whole check, since its unset values are not
  // plausible.
  EXPECT_EQ(cal.check_calibration(), 1);
}

TEST_F(CalibrationTest, ReadsEveryKeywordOfAGoodFile) {
  Calibration cal;
  // The two keywords that the good text lacks are appended here. Both are optional: the good file
  // passes the check without them.
  ASSERT_EQ(load_text(cal, text_of(good_lines()) +
                               "ibias_kRnA: 1 250 40\nhighIchg: 0 3 1.5 1.48\n"),
            0);
  EXPECT_EQ(cal.check_calibration(), 0);
  const CalData& m = cal.measured;
  const CalData& d = cal.ideal;
  EXPECT_EQ(m.version, 3);
  EXPECT_EQ(m.model, "VEREVI");
  EXPECT_EQ(m.serial_number, 512);
  EXPECT_EQ(m.fan_installed, 1);
  EXPECT_EQ(m.ad_bits, 10);
  EXPECT_EQ(m.power_supply, 1471);
  EXPECT_FLOAT_EQ(d.ad_ref, 2.5f);
  EXPECT_FLOAT_EQ(m.ad_ref, 2.49f);
  EXPECT_FLOAT_EQ(m.supply_r[1], 8200.0f);
  EXPECT_FLOAT_EQ(m.max_power[1], 10.0f);
  EXPECT_EQ(m.max_load_current[1], 1500);
  EXPECT_EQ(m.overtemp_limit[1], 60);
  // The first index is the channel and the second the number that follows it in the line, so "cal:
  // 1 1 20 19.9" fills [1][1] on both sides.
  EXPECT_FLOAT_EQ(d.volt_scale[1][1], 20.0f);
  EXPECT_FLOAT_EQ(m.volt_scale[1][1], 19.9f);
  EXPECT_FLOAT_EQ(d.load[1][15], 1500.0f);
  EXPECT_FLOAT_EQ(m.load[1][15], 1515.0f);
  EXPECT_FLOAT_EQ(m.iamp_offset[1], 1.5f);
  EXPECT_FLOAT_EQ(d.isource[1], 1200.0f);
  EXPECT_FLOAT_EQ(m.attn[1][3], 6800.0f);
  EXPECT_EQ(m.ibias[1].given, 1);
  EXPECT_FLOAT_EQ(m.ibias[1].bias_a, 250.0f);
  EXPECT_FLOAT_EQ(m.ibias[1].bias_b, 40.0f);
  // highIchg gives amperes.
  EXPECT_FLOAT_EQ(d.high_ichg[0][3], 1500.0f);
  // 1.48 in the file is stored as 1480, so this table is in mA like the load table.
  EXPECT_FLOAT_EQ(m.high_ichg[0][3], 1480.0f);
  // A fan line always brings the fixed fan values.
  EXPECT_FLOAT_EQ(m.fan[0].fan_on_power, 5.0f);
  // The fan line supplies the first two values, 5 and 50; 18 and 1000 appear nowhere in the file.
  EXPECT_FLOAT_EQ(m.fan[0].fan_overtemp_limit, 50.0f);
  EXPECT_FLOAT_EQ(m.fan[0].fan_max_power, 18.0f);
  EXPECT_FLOAT_EQ(m.fan[1].fan_on_current, 1000.0f);
}

// A file, what loading and the whole check give, and what else must hold.
struct FileCase {
  const char* name;
  std::string text;
  int load;
  int check;
  // Receives the loaded object and the untouched good one. It may be null, in which case the two
  // return values are all that is compared.
  std::function<void(const Calibration&, const Calibration& good)> also;
};

TEST_F(CalibrationTest, FilesLoadAndCheckAsTheyShould) {
  // Each line has an index below 0 or past the end of its table: two channels, sixteen load steps,
  // two voltage ranges, four divider resistors. Stored without a check, "load: 0 16" would land
  // where channel 1's step 0 lies. The values differ from the good ones, so a stray write shows up
  // in the comparison of the whole data.
  const Lines out_of_range = {
      "load: 2 0 5 5",      "load: 0 16 5 5",     "load: -1 3 5 5",    "highIchg: 0 16 1 1",
      "temp: 2 9 9",        "chargerV: -1 9 9",   "cal: 0 2 9 9",      "cal: 3 0 9 9",
      "attn: 0 4 1",        "attn: 2 0 1",        "IShunt: 5 9",       "IShuntS: 2 9",
      "LEDR: 2 9",          "IAmpRes: -1 9",      "ISource: 2 9 9",    "IAmpGain: 2 9 9 9",
      "limits: 2 1 1 1",    "fan: 2 1 1",         "ibias_kRnA: 2 1 1", "load: 0 70000 1 1",
      "temp: 99999 1 1",
  };
  // The strings with a NUL inside are built with an explicit length, since a plain literal would
  // end at the NUL and the bytes after it would never reach the file. The length must be recounted
  // when the text changes: "version: 3", the NUL and " 2" make 10 + 1 + 2 = 13.
  const Lines binary = {std::string("\x01\x02\x03\xff", 4), std::string("\xff load: 0 1 9 9"),
                        std::string("ADref:\0 9 9", 11), std::string("version: 3\0 2", 13),
                        std::string("load: 0 1 \x80\x81 5"), std::string("\x1b[2J"), "\t\t  "};
  // Makes a follow-up that asks for the answer of one field, which shows that this field's rule is
  // the one that reacted. The field and the answer are captured by value because the lambda
  // outlives this call.
  auto field = [](CalField f, int expected) {
    return [f, expected](const Calibration& cal, const Calibration&) {
      EXPECT_EQ(cal.check_calibration(f), expected) << cal_field_name(f);
    };
  };
  // Compares both sides completely, so a line that should have had no effect cannot have changed a
  // field unnoticed.
  auto same_as_good = [](const Calibration& cal, const Calibration& good) {
    EXPECT_TRUE(cal.measured == good.measured);
    EXPECT_TRUE(cal.ideal == good.ideal);
  };
  // Each entry gives the text, the expected result of loading, the expected result of the whole
  // check, and a follow-up. Loading mostly succeeds even when content is missing or odd; it is the
  // check that refuses it. Several numbers are chosen to look right once cut to 16 bits: 65539 -
  // 65536 and -65533 + 65536 are both 3, the valid version, and must still not be taken as such.
  const FileCase cases[] = {
      {"good", text_of(good_lines()), 0, 0, same_as_good},
      {"header, comments and blank lines only", "ZEL calibration file\n* nothing else\n\n   \n", 0, 1,
       field(CalField::version, 1)},
      {"CR LF line ends and a final Ctrl-Z", text_of(good_lines(), "\r\n") + "\x1a", 0, 0, same_as_good},
      {"no final newline", text_of(good_lines()) + "LEDR: 1 2300", 0, 0,
       [](const Calibration& cal, const Calibration&) { EXPECT_FLOAT_EQ(cal.measured.led_r[1], 2300.0f); }},
      {"version 2", edited("version:", "version: 2"), 2, 1, nullptr},
      {"indices outside their tables are ignored", with_lines(out_of_range), 0, 0, same_as_good},
      {"binary bytes", with_lines(binary), 0, 0, same_as_good},
      {"two limits lines for channel 2", with_lines({"limits: 1 20 1900 70"}), 0, 1,
       [](const Calibration& cal, const Calibration&) {
         // A second limits line for a channel marks its power as -2, which the range rule refuses.
         // The rest of that line is not stored: the current stays 1500 although the second line
         // says 1900. Channel 0 has one line and keeps its 10.
         EXPECT_FLOAT_EQ(cal.measured.max_power[1], -2.0f);
         EXPECT_EQ(cal.measured.max_load_current[1], 1500);  // the first line's
         EXPECT_EQ(cal.check_calibration(CalField::max_power), 1);
         EXPECT_FLOAT_EQ(cal.measured.max_power[0], 10.0f);
       }},
      {"VEREVI+", edited("model:", "model: VEREVI+"), 0, 1, field(CalField::model, 1)},
      {"no ADref", edited("ADref:", ""), 0, 1, field(CalField::ad_ref, 1)},
      {"no supplyV", edited("supplyV:", ""), 0, 1, field(CalField::supply_v, 1)},
      {"no ISource", edited("ISource:", ""), 0, 1, field(CalField::isource, 1)},
      {"ISource without its measured value", edited("ISource: 1", "ISource: 1 1200"), 0, 1,
       field(CalField::isource, 1)},
      {"first load step measured 5 mA", edited("load: 0 0 ", "load: 0 0 0 5"), 0, 0, field(CalField::load, 0)},
      {"first load step measured 15 mA", edited("load: 0 0 ", "load: 0 0 0 15"), 0, 1, field(CalField::load, 1)},
      {"a later load step of 0 mA", edited("load: 1 5 ", "load: 1 5 0 0"), 0, 1, field(CalField::load, 1)},
      {"a load step without its measured value", edited("load: 1 7 ", "load: 1 7 600"), 0, 1,
       field(CalField::load, 1)},
      {"highIchg in A", with_lines({"highIchg: 0 3 1.5 1.48", "highIchg: 1 4 2"}), 0, 0,
       [](const Calibration& cal, const Calibration&) {
         // The conversion to mA applies only to numbers that were really read. Channel 1's line
         // has no measured value, so that stays at -1 and does not become -1000. The field has no
         // plausibility rule, hence the answer 2.
         EXPECT_FLOAT_EQ(cal.ideal.high_ichg[0][3], 1500.0f);
         EXPECT_FLOAT_EQ(cal.measured.high_ichg[0][3], 1480.0f);
         EXPECT_FLOAT_EQ(cal.ideal.high_ichg[1][4], 2000.0f);
         EXPECT_FLOAT_EQ(cal.measured.high_ichg[1][4], -1.0f);  // not given, not scaled
         EXPECT_EQ(cal.check_calibration(CalField::high_ichg), 2);
       }},
      {"a fan line on a unit without fan", edited("options:", "options: 0 10 0"), 0, 1, field(CalField::fan, 1)},
      {"a fan line without values still sets the fixed values", edited("fan: 1", "fan: 1"), 0, 1,
       [](const Calibration& cal, const Calibration&) {
         // The fixed values are set even if no number follows the channel, but the power that the
         // line should have brought stays at -1 and makes the fan check fail.
         EXPECT_FLOAT_EQ(cal.measured.fan[1].fan_max_power, 18.0f);
         EXPECT_FLOAT_EQ(cal.measured.fan[1].fan_on_power, -1.0f);
         EXPECT_EQ(cal.check_calibration(CalField::fan), 1);
       }},
      {"8-bit unit with neither fan nor fan lines",
       edited("fan:", "", {"options: 0 8 0"}), 0, 0, nullptr},
      {"a version too large for its field", edited("version:", "version: 65539"), 0, 1,
       [](const Calibration& cal, const Calibration&) { EXPECT_EQ(cal.measured.version, 0xFFFF); }},
      {"a negative version", edited("version:", "version: -65533"), 0, 1, field(CalField::version, 1)},
      {"values too large for their fields",
       with_lines({"serial_number: 70000", "PowerSupply: 67007", "options: 65537 10 0"}), 0, 0,
       [](const Calibration& cal, const Calibration&) {
         // Numbers that do not fit are refused rather than cut down, and the values from the
         // earlier lines stay. Cut to 16 bits, 70000 would have become serial number 4464.
         EXPECT_EQ(cal.measured.serial_number, 512);
         EXPECT_EQ(cal.measured.power_supply, 1471);
         EXPECT_EQ(cal.measured.fan_installed, 1);
       }},
      {"a load current too large stops the limits line", edited("limits: 0", "limits: 0 10 70000 60"), 0, 1,
       [](const Calibration& cal, const Calibration&) {
         // Reading goes from left to right and ends at the first number that does not fit: 10 is
         // stored, 70000 is refused and leaves the default 0xFFFF, and the 60 behind it is never
         // reached, so the temperature limit stays at -1.
         EXPECT_FLOAT_EQ(cal.measured.max_power[0], 10.0f);
         EXPECT_EQ(cal.measured.max_load_current[0], 0xFFFF);
         EXPECT_EQ(cal.measured.overtemp_limit[0], -1);
       }},
      {"a float beyond float range", edited("ADref:", "ADref: 1e39 2.5"), 0, 1,
       [](const Calibration& cal, const Calibration&) { EXPECT_FLOAT_EQ(cal.ideal.ad_ref, -1.0f); }},
      {"nan and inf are not numbers", edited("supplyV:", "supplyV: nan inf"), 0, 1, field(CalField::supply_v, 1)},
      {"a model name too long for its field", edited("model:", "model: VEREVIVEREVI"), 0, 1,
       [](const Calibration& cal, const Calibration&) {
         // Nine characters are kept of the twelve given, and the shortened name is not accepted as
         // a model.
         EXPECT_EQ(cal.measured.model, "VEREVIVER");
         EXPECT_EQ(cal.check_calibration(CalField::model), 1);
       }},
      {"keywords are case-sensitive and need their colon", with_lines({"Version: 2", "version 2", "VERSION: 2"}),
       0, 0, same_as_good},
      {"a keyword indented", with_lines({"   LEDR: 0 1000"}), 0, 0,
       [](const Calibration& cal, const Calibration&) { EXPECT_FLOAT_EQ(cal.measured.led_r[0], 1000.0f); }},
  };
  // Made once from the stream, independent of the file that each case writes.
  const Calibration reference = good();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Loading can print messages, so each case starts with an empty screen.
    con().clrscr();
    // A fresh object for each case, because a value that a file leaves out keeps whatever the
    // object held before.
    Calibration cal;
    // A wrong load result ends the whole test, since the checks after it would judge data that was
    // not read as intended. The later comparisons let the remaining cases run.
    ASSERT_EQ(load_text(cal, c.text), c.load);
    EXPECT_EQ(cal.check_calibration(), c.check);
    // An empty std::function tests as false; calling it would throw.
    if (c.also) c.also(cal, reference);
  }
}

TEST_F(CalibrationTest, AWrongVersionIsReported) {
  Calibration cal;
  EXPECT_EQ(load_text(cal, edited("version:", "version: 2")), 2);
  // The answer 2 comes with text on the screen, so the caller does not have to print a message of
  // its own.
  EXPECT_EQ(row(2), "Invalid version number in calibration file.");
  EXPECT_EQ(row(3), "Copy ZEL.CAL from your original diskette into your ZEL directory.");
}

TEST_F(CalibrationTest, ACommentIsKeptAndShownInTheNormalColour) {
  Calibration cal;
  // Another colour is chosen first, so that the attribute test below shows a change made by
  // loading and not just the state at the start.
  con() << set_colour(14);
  ASSERT_EQ(load_text(cal, with_lines({"comment: Unit 7, recalibrated 12/2026"})), 0);
  EXPECT_EQ(cal.measured.comment, "Unit 7, recalibrated 12/2026");
  // The comment stands between two blank rows and the cursor is left on the row after them.
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(row(2), "Unit 7, recalibrated 12/2026");
  EXPECT_EQ(row(3), "");
  EXPECT_EQ(con().where_y(), 4);
  EXPECT_EQ(con().buf().attr(), NORMAL_ATTR);

  // Without a final newline the comment keeps its last character; a bare
  // keyword gives an empty comment.
  Calibration last;
  ASSERT_EQ(load_text(last, text_of(good_lines()) + "comment: last words"), 0);
  EXPECT_EQ(last.measured.comment, "last words");
  Calibration bare;
  ASSERT_EQ(load_text(bare, with_lines({"comment:"})), 0);
  EXPECT_EQ(bare.measured.comment, "");
  // The line is text up to a NUL byte.
  Calibration nul;
  // The length 16 counts "comment: " as 9, "abc" as 3, the NUL as 1 and "def" as 3, so the last
  // three bytes really are in the file.
  ASSERT_EQ(load_text(nul, with_lines({std::string("comment: abc\0def", 16)})), 0);
  EXPECT_EQ(nul.measured.comment, "abc");
}

TEST_F(CalibrationTest, TheRestOfALongLineIsSkipped) {
  // A line counts up to 80 characters. "comment: " takes 9 of them, so 71 of the 100 letters are
  // kept. The note fills exactly 80 with its star and 79 spaces, so "version: 2" starts in the
  // part that must be skipped; read as a line of its own it would make loading answer 2.
  std::string long_comment = "comment: " + std::string(100, 'a');
  std::string long_note = "*" + std::string(79, ' ') + "version: 2";  // its tail would be a keyword
  // Twelve characters and 68 spaces make exactly 80, so only the line end lies beyond the limit.
  // Skipping must stop at that line end, or the IShunt line that follows would be lost.
  std::string exactly_80 = "LEDR: 1 2500" + std::string(68, ' ');
  // Here the carriage return is the 80th character: 12 + 67 + 1.
  std::string crlf_79 = "LEDR: 0 2400" + std::string(67, ' ') + "\r";
  Calibration cal;
  ASSERT_EQ(load_text(cal, with_lines({long_comment, long_note, exactly_80, "IShunt: 1 0.2", crlf_79,
                                       "IAmpRes: 0 9000"})),
            0);
  EXPECT_EQ(cal.measured.comment, std::string(71, 'a'));
  EXPECT_EQ(cal.measured.version, 3);
  EXPECT_FLOAT_EQ(cal.measured.led_r[1], 2500.0f);
  EXPECT_FLOAT_EQ(cal.measured.ishunt[1], 0.2f);  // the line after an 80-character line
  EXPECT_FLOAT_EQ(cal.measured.led_r[0], 2400.0f);
  EXPECT_FLOAT_EQ(cal.measured.iamp_res[0], 9000.0f);
}

TEST_F(CalibrationTest, AMissingFileIsReportedWithTheLastNameTried) {
  // The directory is joined to the file name as it stands, so it carries its own closing slash.
  // Being searched last, it is the one the message names.
  set_program_directory("/nonexistent-zel/");
  Calibration cal;
  EXPECT_EQ(cal.load_calibration(), 1);
  EXPECT_EQ(row(2), "Calibration file \"/nonexistent-zel/ZEL.CAL\" NOT found.");
}

TEST_F(CalibrationTest, LooksInTheCurrentThenTheProgramDirectoryWithoutRegardToCase) {
  // Setup only named this directory, so it has to exist before the file can be written.
  std::filesystem::create_directory(dir_ + "prog");
  write(dir_ + "prog/Zel.Cal", edited("serial_number:", "serial_number: 7"));
  Calibration from_program_dir;
  EXPECT_EQ(from_program_dir.load_calibration(), 0);
  EXPECT_EQ(from_program_dir.measured.serial_number, 7);

  // Now both places hold a file. The serial numbers 7 and 8 tell which one was read, and the
  // current directory wins. The two spellings, neither of them ZEL.CAL, also show that case is
  // ignored.
  write("zel.cal", edited("serial_number:", "serial_number: 8"));
  Calibration from_current_dir;
  EXPECT_EQ(from_current_dir.load_calibration(), 0);
  EXPECT_EQ(from_current_dir.measured.serial_number, 8);
}

TEST_F(CalibrationTest, TheUnitsOwnFileServesOnlyWhenNoFileIsFound) {
  int asked = 0;
  // The source counts its calls through a reference to the local counter, which lives as long as
  // the test does. It returns the text of a file, not a path.
  CalFileSource own = [&] {
    ++asked;
    return edited("serial_number:", "serial_number: 9");
  };
  Calibration sim;
  EXPECT_EQ(sim.load_calibration(own), 0);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(sim.measured.serial_number, 9);
  EXPECT_EQ(sim.check_calibration(), 0);
  // This has to come before the next load, which does print the message; the screen is not cleared
  // in between.
  EXPECT_EQ(screen_text().find("NOT found"), std::string::npos);

  // A unit that has no file of its own: the usual report.
  Calibration none;
  // An empty text means that the unit has no file, so the result is the same as for a missing one.
  EXPECT_EQ(none.load_calibration([] { return std::string(); }), 1);
  EXPECT_NE(screen_text().find("NOT found"), std::string::npos);

  write("ZEL.CAL", text_of(good_lines()));
  Calibration file;
  EXPECT_EQ(file.load_calibration(own), 0);
  // The count is still 1: with a file on disk the source is not even asked, and serial number 512
  // comes from that file.
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(file.measured.serial_number, 512);
}

TEST_F(CalibrationTest, PlausibilityRules) {
  // One change to otherwise good values, and the answer that the changed field must then give.
  struct Rule {
    const char* name;
    CalField field;
    std::function<void(Calibration&)> change;
    int expected;
  };
  // Many entries sit in pairs on both sides of a limit. ADref may differ by 10% of 2.5, so 2.25
  // passes and 2.2 fails. A load step may differ by 10 mA plus 10%: for 50 mA that is 15, so 65
  // passes and 66 fails. The current source has 20%, so 1440 passes for 1200 and 1452 fails.
  // Entries with a negative or unset ideal value show that being close to it is not enough; the
  // ideal value itself must be positive.
  const Rule rules[] = {
      {"version 3", CalField::version, [](Calibration&) {}, 0},
      {"version 4", CalField::version, [](Calibration& c) { c.measured.version = 4; }, 1},
      {"fan_installed 2", CalField::fan_installed, [](Calibration& c) { c.measured.fan_installed = 2; }, 1},
      {"power supply 15101", CalField::power_supply, [](Calibration& c) { c.measured.power_supply = 15101; }, 0},
      {"power supply 1", CalField::power_supply, [](Calibration& c) { c.measured.power_supply = 1; }, 0},
      {"power supply 2", CalField::power_supply, [](Calibration& c) { c.measured.power_supply = 2; }, 1},
      {"8 bits", CalField::ad_bits, [](Calibration& c) { c.measured.ad_bits = 8; }, 0},
      {"12 bits", CalField::ad_bits, [](Calibration& c) { c.measured.ad_bits = 12; }, 1},
      {"extended A/D 1", CalField::extended_ad, [](Calibration& c) { c.measured.extended_ad = 1; }, 0},
      {"extended A/D 2", CalField::extended_ad, [](Calibration& c) { c.measured.extended_ad = 2; }, 1},
      {"ADref 10% off", CalField::ad_ref, [](Calibration& c) { c.measured.ad_ref = 2.25f; }, 0},
      {"ADref 12% off", CalField::ad_ref, [](Calibration& c) { c.measured.ad_ref = 2.2f; }, 1},
      {"ADref ideal 0", CalField::ad_ref, [](Calibration& c) { c.ideal.ad_ref = 0.0f; }, 1},
      {"ADref negative ideal", CalField::ad_ref, [](Calibration& c) { c.ideal.ad_ref = -2.5f; }, 1},
      {"ADref both unset", CalField::ad_ref, [](Calibration& c) { c.ideal.ad_ref = c.measured.ad_ref = -1.0f; }, 1},
      {"supplyR 100000", CalField::supply_r, [](Calibration& c) { c.measured.supply_r[0] = 100000.0f; }, 0},
      {"supplyR above 100000", CalField::supply_r, [](Calibration& c) { c.measured.supply_r[0] = 100001.0f; }, 1},
      {"supplyR lower resistor 0", CalField::supply_r, [](Calibration& c) { c.measured.supply_r[1] = 0.0f; }, 1},
      {"supplyR upper resistor 0", CalField::supply_r, [](Calibration& c) { c.measured.supply_r[0] = 0.0f; }, 0},
      {"temp 15% off", CalField::temp, [](Calibration& c) { c.measured.temp[1] = 1.5f; }, 1},
      {"temp ideal unset", CalField::temp, [](Calibration& c) { c.ideal.temp[0] = -1.0f; }, 1},
      {"max power 100", CalField::max_power, [](Calibration& c) { c.measured.max_power[1] = 100.0f; }, 0},
      {"max power above 100", CalField::max_power, [](Calibration& c) { c.measured.max_power[1] = 100.5f; }, 1},
      {"max load 1999", CalField::max_load_current, [](Calibration& c) { c.measured.max_load_current[0] = 1999; }, 0},
      {"max load 2000", CalField::max_load_current, [](Calibration& c) { c.measured.max_load_current[0] = 2000; }, 1},
      {"overtemp 10", CalField::overtemp_limit, [](Calibration& c) { c.measured.overtemp_limit[0] = 10; }, 0},
      {"overtemp 9", CalField::overtemp_limit, [](Calibration& c) { c.measured.overtemp_limit[0] = 9; }, 1},
      {"overtemp 175", CalField::overtemp_limit, [](Calibration& c) { c.measured.overtemp_limit[1] = 175; }, 0},
      {"overtemp 176", CalField::overtemp_limit, [](Calibration& c) { c.measured.overtemp_limit[1] = 176; }, 1},
      {"fan on power 10.5", CalField::fan, [](Calibration& c) { c.measured.fan[1].fan_on_power = 10.5f; }, 1},
      {"fan overtemp 52", CalField::fan, [](Calibration& c) { c.measured.fan[0].fan_overtemp_limit = 52.0f; }, 0},
      {"fan overtemp 53", CalField::fan, [](Calibration& c) { c.measured.fan[0].fan_overtemp_limit = 53.0f; }, 1},
      {"volt scale ideal 0", CalField::volt_scale, [](Calibration& c) { c.ideal.volt_scale[1][0] = 0.0f; }, 1},
      {"volt scale 11% off", CalField::volt_scale, [](Calibration& c) { c.measured.volt_scale[0][1] = 22.2f; }, 1},
      {"gain ideal negative", CalField::iamp_gain,
       [](Calibration& c) { c.ideal.iamp_gain[0] = c.measured.iamp_gain[0] = -1000.0f; }, 1},
      {"charger V unset", CalField::charger_v, [](Calibration& c) { c.measured.charger_v[1] = -1.0f; }, 1},
      {"load 10 mA plus 10% off", CalField::load, [](Calibration& c) { c.measured.load[0][1] = 65.0f; }, 0},
      {"load 10 mA plus 12% off", CalField::load, [](Calibration& c) { c.measured.load[0][1] = 66.0f; }, 1},
      {"load negative ideal", CalField::load, [](Calibration& c) { c.ideal.load[1][2] = -100.0f; }, 1},
      {"offset 15 mA", CalField::iamp_offset, [](Calibration& c) { c.measured.iamp_offset[0] = -15.0f; }, 0},
      {"offset 15.5 mA", CalField::iamp_offset, [](Calibration& c) { c.measured.iamp_offset[0] = -15.5f; }, 1},
      {"source 20% off", CalField::isource, [](Calibration& c) { c.measured.isource[1] = 1440.0f; }, 0},
      {"source 21% off", CalField::isource, [](Calibration& c) { c.measured.isource[1] = 1452.0f; }, 1},
      {"source ideal 0", CalField::isource, [](Calibration& c) { c.ideal.isource[1] = 0.0f; }, 1},
      {"source ideal negative", CalField::isource,
       [](Calibration& c) { c.ideal.isource[1] = -1200.0f; c.measured.isource[1] = -1185.0f; }, 1},
      {"shunt 0", CalField::ishunt, [](Calibration& c) { c.measured.ishunt[0] = 0.0f; }, 1},
      {"second shunt 1000", CalField::ishunt_s, [](Calibration& c) { c.measured.ishunt_s[0] = 1000.0f; }, 0},
      {"second shunt 1001", CalField::ishunt_s, [](Calibration& c) { c.measured.ishunt_s[0] = 1001.0f; }, 1},
      {"LED resistor 0", CalField::led_r, [](Calibration& c) { c.measured.led_r[1] = 0.0f; }, 0},
      {"LED resistor negative", CalField::led_r, [](Calibration& c) { c.measured.led_r[1] = -2.0f; }, 1},
      {"amplifier resistor unset", CalField::iamp_res, [](Calibration& c) { c.measured.iamp_res[1] = -1.0f; }, 1},
      {"divider R4 0", CalField::attn, [](Calibration& c) { c.measured.attn[1][3] = 0.0f; }, 1},
      {"divider R2 unset", CalField::attn, [](Calibration& c) { c.measured.attn[0][1] = -1.0f; }, 1},
  };
  for (const auto& r : rules) {
    SCOPED_TRACE(r.name);
    // Each rule starts from good values again, so changes do not add up.
    Calibration cal = good();
    r.change(cal);
    EXPECT_EQ(cal.check_calibration(r.field), r.expected);
    // All other fields are good, so the whole check must give the same answer as the changed field
    // alone.
    EXPECT_EQ(cal.check_calibration(), r.expected);
  }
}

TEST_F(CalibrationTest, FieldsWithoutARuleAnswerTwo) {
  Calibration cal = good();
  int with_rule = 0;
  // Walks through every field by number. With good data an answer of 1 would be a mistake, so only
  // 0 and 2 are accepted, and the zeros are counted.
  for (int f = 0; f < CAL_FIELD_COUNT; ++f) {
    int r = cal.check_calibration(static_cast<CalField>(f));
    EXPECT_TRUE(r == 0 || r == 2) << cal_field_name(static_cast<CalField>(f));
    with_rule += r == 0;
  }
  for (CalField f : {CalField::leading_word, CalField::serial_number, CalField::comment, CalField::reserved,
                     CalField::high_ichg, CalField::ibias, CalField::last_sidata, CalField::accessory,
                     CalField::external_unit, CalField::additional_channel})
    EXPECT_EQ(cal.check_calibration(f), 2) << cal_field_name(f);
  // Ten fields are named above as having no rule. A new field without one changes this count, so
  // it must be added to the list and the number here raised.
  EXPECT_EQ(with_rule, CAL_FIELD_COUNT - 10);
}

TEST_F(CalibrationTest, CurrentCodesAsMilliamperes) {
  Calibration cal;
  // The two sides differ on purpose, so a result computed from the measured source current would
  // be noticed.
  cal.ideal.isource = {1200.0f, 1185.0f};
  cal.measured.isource = {1100.0f, 1100.0f};  // not used: full on is the design current
  // The fractions and gaps matter: 2500.7 must come out as 2500, and entries not set here keep -1
  // and must come out as 0.
  cal.measured.high_ichg[1][3] = 2500.7f;
  cal.measured.high_ichg[0][0] = 1800.0f;
  cal.measured.high_ichg[0][15] = 5250.0f;
  // Codes below 64000 are already mA and ignore the factor. 64000 is full on, the ideal source
  // current times the factor, cut to a whole number and held at 65535: 1185 * 1.5 = 1777.5 gives
  // 1777. From 65000 on, the last digits are the step in the other channel's high-current table,
  // so 65003 on channel 0 reads entry [1][3].
  struct Case {
    int channel;
    unsigned code;
    float factor;
    unsigned ma;
  } cases[] = {
      {0, 64000, 1.0f, 1200}, {1, 64000, 2.0f, 2370},  {1, 64000, 1.5f, 1777},
      {0, 65535, 1.0f, 1200},  // full current in older files
      {0, 65003, 1.0f, 2500},  // channel 1's circuit
      {1, 65000, 2.0f, 1800},  // no factor for high current
      {1, 65015, 1.0f, 5250},  {1, 65003, 1.0f, 0},    // an entry the file did not give
      {0, 500, 2.0f, 500},     {1, 0, 1.0f, 0},        {0, 63999, 1.0f, 63999},
      {0, 64000, 100.0f, 65535},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cal.current_ma(c.channel, c.code, c.factor), c.ma) << c.channel << " " << c.code;
  // 65535 is the only value shown here that is rewritten; a high-current code and a plain current
  // pass unchanged.
  EXPECT_EQ(normalise_current_code(65535), 64000u);
  EXPECT_EQ(normalise_current_code(65003), 65003u);
  EXPECT_EQ(normalise_current_code(300), 300u);
}

TEST_F(CalibrationTest, AHighCurrentCodeBeyondTheTableIsAnInternalError) {
  Calibration cal;
  try {
    // 65016 asks for entry 16, one past the last of the sixteen. The internal error arrives as an
    // exception, which lets the test look at the exit status.
    cal.current_ma(0, 65016, 1.0f);
    FAIL() << "no internal error";
  } catch (const ProgramExited& e) {
    EXPECT_EQ(e.status, EXIT_INTERNAL);
  }
  // The text stops before the line number, so the test does not depend on where the assertion
  // stands in its source.
  EXPECT_NE(standard_error_copy().find("Assertion failed: current - HIGH_CHG_CURRENT < NUM_LOAD, file CAL, line"),
            std::string::npos);
  reset_exit_state();
  // A plain current code does not need the table, yet a channel number of 2 is still refused.
  EXPECT_THROW(cal.current_ma(2, 500, 1.0f), ProgramExited);
}

}  // namespace
}  // namespace zel
