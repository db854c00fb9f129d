/*
 * Drives the battery profile writer and reader through real files and checks the text, the fields
 * and the messages that result. Most tests write a small text, read it into the fixture's shared
 * holder and inspect the holder's profile, its changed flag and the screen. Writing is checked
 * both as text and by reading the file back into a second holder. Keys that answer a prompt are
 * queued with type() before the call that asks. A pause or message left by one step is dropped
 * with clear_screen() where a later check could mistake it for its own.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/exit.h"
#include "profile/profile_file.h"
#include "ui/console_helpers.h"
#include "profile_fixture.h"
#include "support/file_size_limit.h"

namespace zel {
namespace {

class ProfileFileTest : public test::ProfileTest {
 protected:
  // Reads `text` as a .bap file into the holder.
  int read_text(const std::string& text, const std::string& name = "t.bap") {
    // A second call with the same name replaces the file, so one test can read many texts in a
    // row. The result is that of read_profile: 0 when read, -1 when the file was not found.
    write(name, text);
    return read_profile(*holder, name);
  }
  // The profile read from `text`, the names left out.
  BatteryProfile from_text(const std::string& text) {
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so do
    // not compile in a function that returns one.
    EXPECT_EQ(read_text(text), 0);
    BatteryProfile p = holder->profile;
    // A successful read fills in both names; left in place, they would make every comparison with
    // a profile built in code fail.
    p.file_name.clear();
    p.open_path.clear();
    return p;
  }
  // gtest calls this before each test. The base set-up comes first, then open().
  void SetUp() override {
    ProfileTest::SetUp();
    open();
  }
};

// Every field away from its default.
BatteryProfile every_field_set() {
  // A field left at its default here would pass the round trip even if the writer dropped it, so a
  // new field needs a value of its own. The description holds '=', ';' and '%' to show that only
  // the first equals sign splits a line and that the text is not taken as a format.
  BatteryProfile p;
  p.desc = "Pack #7, radio (spare) = 12V; 80% left";
  p.rated_cap = 123456;
  p.cell_type = NIMH;
  p.n_cells = 10;
  p.chan = 1;
  p.n_combined = 2;
  p.cell_co_vpc = 1.05f;
  p.cell_fc_vpc = 1.375f;
  p.iload = 65535;
  p.rload = 4.7f;
  p.period_dis = 30;
  p.ext_switch = 998;
  p.ext_iamp = {1, 3};
  p.charge_type = CHARGE_PEAK;
  p.recover_sec = 65535;
  p.charge_quick_min = 90;
  p.charge_stand_min = 840;
  // 65535 would not survive here: the reader turns it into 64000 for the quick current only, while
  // the trickle current below keeps it.
  p.isource_quick = 64000;
  p.isource_stand = 65015;
  p.isource_trick = 65535;
  p.float_charge = 1.6f;
  p.float_trick = 2.275f;
  p.period_charge = 60;
  // Must stay within the limit the reader sets for the cell type, since a larger value ends the
  // program instead of loading.
  p.delta_peak_v = 0.016f;
  p.delta_peak_min_sec = 600;
  p.qcharge_exit_temp = -12;
  p.inflection = 1;
  // With detection on these six are range checked on reading, and the values sit on the accepted
  // limits.
  p.inflection_params = {{99, 1, 100}, {100.0f, 0.01f, 1.0f}};
  p.write_extemp = 1;
  p.write_current = 1;
  return p;
}

TEST_F(ProfileFileTest, TheWriterLaysTheFileOut) {
  // The whole text is compared, so a new key or a changed order must be entered here too.
  // ext_iamp, ext_switch and qcharge_exit_temp have no line while they hold their defaults; the
  // searches further down include the neighbouring lines to fix where they appear.
  EXPECT_EQ(profile_text(BatteryProfile{}),
            "VEREVI Battery Profile\n"
            "\n[General Description]\n"
            "desc=\n"
            "rated_cap=0mAh\n"
            "cell_type=3\n"
            "n_cells=0\n"
            "chan=998\n"
            "n_combined=1\n"
            "\n[Discharge Parameters]\n"
            "cell_co_vpc=0.000000\n"
            "cell_fc_vpc=0.000000\n"
            "rload=0.000000\n"
            "iload=0\n"
            "period_dis=0\n"
            "\n[Charge Parameters]\n"
            "charge_type=3\n"
            "recover_sec=0\n"
            "charge_quick_min=0\n"
            "charge_stand_min=0\n"
            "isource_quick=0\n"
            "isource_stand=0\n"
            "isource_trick=0\n"
            "float_charge=0.000000\n"
            "float_trick=0.000000\n"
            "period_charge=0\n"
            "delta_peak_v=0.000000\n"
            "inflection=0\n"
            "delta_peak_min_sec=0\n"
            "write_extemp=0\n"
            "write_current=0\n");
  // The conditional lines, in their places.
  std::string t = profile_text(every_field_set());
  EXPECT_NE(t.find("period_dis=30\next_iamp=1 3\next_switch=998\n\n[Charge Parameters]\n"),
            std::string::npos);
  EXPECT_NE(t.find("delta_peak_min_sec=600\nqcharge_exit_temp=-12\nwrite_extemp=1\n"),
            std::string::npos);
  EXPECT_NE(t.find("rated_cap=123456mAh\n"), std::string::npos);
  EXPECT_NE(t.find("cell_fc_vpc=1.375000\n"), std::string::npos);
}

TEST_F(ProfileFileTest, TheInflectionLineCarriesTheParametersOnlyWhenOneDiffers) {
  struct Case {
    std::int16_t flag;
    InflectionParams params;
    const char* line;
  };
  // The defaults are 3 2 10 0.8 0.5 0.7, and with those only the flag is written. The two long
  // negative rows sit on either side of the length limit: 12 characters for "inflection=0", 3 x 7
  // for the integers, 2 x 16 and 15 for the reals make 80, which is written whole. One more digit
  // in the last real makes 81, and the parameters are left out.
  const Case cases[] = {
      {0, {}, "inflection=0\n"},
      {1, {}, "inflection=1\n"},
      {1, {{3, 2, 10}, {0.9f, 0.5f, 0.7f}}, "inflection=1 3 2 10 0.900 0.500 0.700\n"},
      {0, {{4, 2, 10}, {0.8f, 0.5f, 0.7f}}, "inflection=0 4 2 10 0.800 0.500 0.700\n"},
      {1, {{3, 2, 10}, {0.8f, 0.5f, 0.7005f}}, "inflection=1 3 2 10 0.800 0.500 0.701\n"},
      {0, {{3, 2, 10}, {12345.5f, 0.5f, 0.7f}}, "inflection=0 3 2 10 12345.500 0.500 0.700\n"},
      // Unused values too long for the 80 characters a line is read with.
      {0, {{3, 2, 10}, {1e30f, 1e38f, 0.7f}}, "inflection=0\n"},
      {0, {{-32768, -32768, -32768}, {-1073741824.0f, -1073741824.0f, -123456784.0f}},
       "inflection=0 -32768 -32768 -32768 -1073741824.000 -1073741824.000 -123456784.000\n"},
      {0, {{-32768, -32768, -32768}, {-1073741824.0f, -1073741824.0f, -1073741824.0f}},
       "inflection=0\n"},
  };
  for (const Case& c : cases) {
    BatteryProfile p;
    p.inflection = c.flag;
    p.inflection_params = c.params;
    // The newline in front and the next key behind pin the complete line, so parameters written by
    // mistake after a bare flag cannot slip through.
    EXPECT_NE(profile_text(p).find(std::string("\n") + c.line + "delta_peak_min_sec="),
              std::string::npos)
        << c.line;
  }
}

TEST_F(ProfileFileTest, EveryFieldRoundTrips) {
  BatteryProfile defaults;
  BatteryProfile all = every_field_set();
  BatteryProfile lead;
  lead.cell_type = LEAD_ACID;
  lead.charge_type = CHARGE_VOLTAGE;
  lead.ext_switch = 3;
  lead.qcharge_exit_temp = 45;
  // 61 characters is the longest description the reader keeps; one more would come back cut.
  lead.desc = std::string(61, 'x');
  lead.rated_cap = -1;
  lead.n_combined = 7;
  BatteryProfile nicd;
  nicd.cell_type = NICD;
  nicd.delta_peak_v = 0.04f;
  nicd.inflection = 1;
  nicd.inflection_params = {{50, 60, 70}, {12.5f, 0.123f, 0.999f}};
  nicd.isource_quick = 65001;
  for (const BatteryProfile& p : {defaults, all, lead, nicd}) {
    // The profile assigned below has no file name, so a round.bap left from the previous pass
    // would count as another profile's file and bring up the overwrite question.
    remove_file("round.bap");
    holder->profile = p;
    holder->changed = 1;
    ASSERT_EQ(write_profile(*holder, "round.bap"), 0);
    EXPECT_EQ(holder->changed, 0);
    EXPECT_EQ(holder->profile.file_name, "round.bap");
    // Reading into a separate holder ensures that the values come from the file and not from what
    // the first holder still has in memory.
    ProfileHolder again(*analyzer);
    ASSERT_EQ(read_profile(again, "round.bap"), 0);
    EXPECT_EQ(again.profile.file_name, "round.bap");
    EXPECT_EQ(again.profile.open_path, "round.bap");
    BatteryProfile back = again.profile;
    back.file_name.clear();
    back.open_path.clear();
    EXPECT_EQ(back, p) << profile_text(p);
    EXPECT_EQ(again.changed, 0);
  }
}

TEST_F(ProfileFileTest, TheReaderSkipsWhatItDoesNotKnow) {
  // Keys must match exactly, in case and blanks, so "Rated_cap", " cell_type" and "cell_type " are
  // all unknown. Section headings do not matter: rated_cap is taken under [Charge Parameters]. A
  // number is read up to the first character that does not fit, giving 2200 from "2200mAh" and 12
  // from "12 34", while an empty or non-numeric value changes nothing.
  BatteryProfile p = from_text(
      "rated_cap=999\n"  // line 1 is skipped, whatever it holds
      "; a comment=with an equals sign\n"
      "[Charge Parameters]\n"
      "\n"
      "no equals sign here\n"
      "rated_cap=2200mAh\n"
      "Rated_cap=500\n"
      "unknown_key=5\n"
      " cell_type=1\n"
      "cell_type = 1\n"
      "n_cells=\n"
      "iload=abc\n"
      "period_dis=12 34\n"
      "desc= leading blank kept\n");
  EXPECT_EQ(p.rated_cap, 2200);
  EXPECT_EQ(p.cell_type, 3);  // the key is "cell_type ", not cell_type
  EXPECT_EQ(p.n_cells, 0);
  EXPECT_EQ(p.iload, 0);
  EXPECT_EQ(p.period_dis, 12);
  EXPECT_EQ(p.desc, " leading blank kept");
}

TEST_F(ProfileFileTest, BadValuesLeaveTheFieldAsItWas) {
  // iload is given twice to show that a rejected value leaves the earlier 700 in place rather than
  // going back to the default. The other fields have no earlier line, so they show their defaults.
  BatteryProfile p = from_text(
      "VEREVI Battery Profile\n"
      "iload=700\n"
      "iload=70000\n"       // too large for the field
      "period_dis=-5\n"     // negative for an unsigned field
      "n_cells=40000\n"
      "rated_cap=99999999999mAh\n"
      "cell_co_vpc=1e60\n"  // beyond float
      "cell_fc_vpc=nan\n"
      "rload=--3\n"
      "isource_quick=65016\n"  // no charge setting has this code
      "isource_stand=65534\n"
      "isource_trick=65015\n"
      "chan=5\n"
      "ext_iamp=1 x\n"
      "inflection=1 5 4 z 0.1\n"
      "qcharge_exit_temp=40000\n");
  EXPECT_EQ(p.iload, 700);
  EXPECT_EQ(p.period_dis, 0);
  EXPECT_EQ(p.n_cells, 0);
  EXPECT_EQ(p.rated_cap, 0);
  EXPECT_EQ(p.cell_co_vpc, 0.0f);
  EXPECT_EQ(p.cell_fc_vpc, 0.0f);
  EXPECT_EQ(p.rload, 0.0f);
  EXPECT_EQ(p.isource_quick, 0);
  EXPECT_EQ(p.isource_stand, 0);
  // 65015 is accepted as a code, while 65016 and 65534 above are refused although both fit the
  // field.
  EXPECT_EQ(p.isource_trick, 65015);
  EXPECT_EQ(p.chan, ANY_CHANNEL);
  EXPECT_EQ(p.ext_iamp, (std::array<std::int16_t, 2>{1, 0}));
  // What converts before the first failure is kept, as sscanf would.
  EXPECT_EQ(p.inflection, 1);
  // From "1 5 4 z 0.1" the flag, 5 and 4 are stored. The z stops the conversion, so the third
  // integer stays 10 and the 0.1 is never reached.
  EXPECT_EQ(p.inflection_params.ints, (std::array<std::int16_t, 3>{5, 4, 10}));
  EXPECT_EQ(p.inflection_params.reals, InflectionParams{}.reals);
  EXPECT_EQ(p.qcharge_exit_temp, NO_EXIT_TEMP);
}

TEST_F(ProfileFileTest, LineEndsLongLinesAndBinaryBytes) {
  const std::string long_desc(100, 'd');
  // A long line's tail is no line of its own, even when it looks like one.
  const std::string long_line = "desc=" + std::string(75, 'a') + "iload=300\n";
  // "desc=" and 75 letters fill exactly the 80 characters a line is read with, so "iload=300"
  // begins where a reader that failed to discard the tail would start its next line. The zero byte
  // is added as a separate char because inside a literal it would end the string there.
  BatteryProfile p = from_text(
      "VEREVI Battery Profile\r\n"
      "cell_type=0\r\n"
      "n_cells=6\r\n" +
      long_line + "rated_cap=1200\r\n" + "period_dis=4" + '\0' + "garbage\n" +
      "\x01\xff\xfe=\x80\n"
      "charge_type=2\x1a");
  EXPECT_EQ(p.cell_type, 0);
  EXPECT_EQ(p.n_cells, 6);
  EXPECT_EQ(p.desc, std::string(61, 'a'));
  EXPECT_EQ(p.iload, 0);
  EXPECT_EQ(p.rated_cap, 1200);
  EXPECT_EQ(p.period_dis, 4);
  EXPECT_EQ(p.charge_type, 2);  // no final newline, a DOS end-of-file mark

  EXPECT_EQ(from_text("x\ndesc=" + long_desc).desc, std::string(61, 'd'));
  // Nothing but a title, or nothing at all.
  EXPECT_EQ(from_text("VEREVI Battery Profile"), BatteryProfile{});
  // The holder still has the values of the earlier reads, so equality with a fresh profile also
  // shows that each successful read starts from the defaults.
  EXPECT_EQ(from_text(""), BatteryProfile{});
  EXPECT_EQ(from_text(std::string(5000, '\0')), BatteryProfile{});
}

TEST_F(ProfileFileTest, TheOldFullCurrentIsCorrectedInTheQuickCurrentOnly) {
  // The correction notice waits for a key, which must be queued before the read. Any key but 'h'
  // or 'H' passes over the explanation; here it is 'x'.
  type("x");
  BatteryProfile p = from_text("x\nisource_quick=65535\nisource_stand=65535\nisource_trick=65535\n");
  EXPECT_EQ(p.isource_quick, 64000);
  EXPECT_EQ(p.isource_stand, 65535);
  EXPECT_EQ(p.isource_trick, 65535);
  // The profile in memory no longer matches its file, so it counts as changed although the user
  // edited nothing.
  EXPECT_EQ(holder->changed, 1);
  EXPECT_TRUE(on_screen("Automatic correction of quick charge current in Battery Profile."));
  EXPECT_TRUE(on_screen("Press 'h' for more information."));
  EXPECT_FALSE(on_screen("version 3.65"));
  EXPECT_FALSE(pending_pause());

  // 'h' explains, and the explanation stays until the next key.
  type("H");
  EXPECT_EQ(read_text("x\nisource_quick=65535\n"), 0);
  EXPECT_TRUE(on_screen("With the release of version 3.65, we have changed the representation"));
  EXPECT_TRUE(pending_pause());

  // 65535 elsewhere is full current wherever it is shown or converted.
  EXPECT_EQ(analyzer->cal.current_ma(0, p.isource_stand, 1), analyzer->cal.current_ma(0, 64000, 1));
}

struct CorruptCase {
  const char* text;
  const char* message;  // nullptr: accepted
};

TEST_F(ProfileFileTest, ImplausibleDeltaPeakOrInflectionDataEndTheProgram) {
  // The delta peak limit is 0.016 for cell type 1 and 0.04 for type 0; the other types tried here
  // accept nothing above zero, though a negative value passes. Values on a limit must be accepted
  // after rounding to float: 0.016f is slightly above 0.016 and 0.01f slightly below 0.01, so a
  // comparison with the double constants would refuse both. Inflection data is checked with flags
  // 1 and 3 but not with 2, which fits a test of the lowest bit.
  const CorruptCase cases[] = {
      {"cell_type=1\ndelta_peak_v=0.016\n", nullptr},
      {"cell_type=1\ndelta_peak_v=0.016000\n", nullptr},
      {"cell_type=1\ndelta_peak_v=0.0161\n", "Delta peak voltage corrupted.\n"},
      {"cell_type=1\ndelta_peak_v=0.02\n", "Delta peak voltage corrupted.\n"},
      {"cell_type=0\ndelta_peak_v=0.04\n", nullptr},
      {"cell_type=0\ndelta_peak_v=0.041\n", "Delta peak voltage corrupted.\n"},
      {"cell_type=2\ndelta_peak_v=0.001\n", "Delta peak voltage corrupted.\n"},
      {"delta_peak_v=0.001\n", "Delta peak voltage corrupted.\n"},
      {"cell_type=9\ndelta_peak_v=0.001\n", "Delta peak voltage corrupted.\n"},
      {"cell_type=2\ndelta_peak_v=-0.5\n", nullptr},
      {"inflection=1 99 99 100 100 1 1\n", nullptr},
      {"inflection=1 1 1 1 0 0.01 0.01\n", nullptr},
      {"inflection=1 1 1 1 0 0.010 0.010\n", nullptr},
      {"inflection=1 0 1 1 0 0.5 0.5\n", "Inflection data corrupted.\n"},
      {"inflection=1 1 100 1 0 0.5 0.5\n", "Inflection data corrupted.\n"},
      {"inflection=1 1 1 101 0 0.5 0.5\n", "Inflection data corrupted.\n"},
      {"inflection=1 1 1 1 -0.1 0.5 0.5\n", "Inflection data corrupted.\n"},
      {"inflection=1 1 1 1 0 0.009 0.5\n", "Inflection data corrupted.\n"},
      {"inflection=1 1 1 1 0 0.5 1.01\n", "Inflection data corrupted.\n"},
      {"inflection=3 1 1 1 0 0.5 1.01\n", "Inflection data corrupted.\n"},
      {"inflection=2 0 0 0 -1 5 5\n", nullptr},  // detection off: not checked
  };
  for (const CorruptCase& c : cases) {
    // Stays -1 when the read returns normally; an exit arrives as a ProgramExited exception
    // carrying its status.
    int status = -1;
    // What must stay readable is written again on the real terminal.
    testing::internal::CaptureStderr();
    try {
      read_text(std::string("VEREVI Battery Profile\n") + c.text);
    } catch (const ProgramExited& e) {
      status = e.status;
    }
    // Fetched after the catch so that the capture ends on both paths; gtest does not allow a
    // second capture to start while one is open.
    std::string terminal = testing::internal::GetCapturedStderr();
    if (!c.message) {
      EXPECT_EQ(status, -1) << c.text;
      continue;
    }
    EXPECT_EQ(status, EXIT_FATAL) << c.text;
    EXPECT_EQ(terminal, c.message) << c.text;
    // The screen text is searched without the message's final newline.
    EXPECT_TRUE(on_screen(std::string(c.message).substr(0, std::string(c.message).size() - 1)))
        << c.text;
  }
}

TEST_F(ProfileFileTest, NamesTheProgramDirectoryAndCase) {
  // Not found anywhere: the profile keeps what it had.
  holder->profile.rated_cap = 77;
  EXPECT_EQ(read_profile(*holder, "none.bap"), -1);
  EXPECT_TRUE(on_screen("Unable to open battery profile file \"none.bap\"."));
  EXPECT_TRUE(pending_pause());
  EXPECT_EQ(holder->profile.rated_cap, 77);
  clear_screen(ClearMode::DropPause);

  write("prog/shipped.bap", "x\nrated_cap=1000\n");
  ASSERT_EQ(read_profile(*holder, "shipped.bap"), 0);
  EXPECT_EQ(holder->profile.rated_cap, 1000);
  // The name stays as it was asked for, while open_path records where the file was actually found.
  EXPECT_EQ(holder->profile.file_name, "shipped.bap");
  EXPECT_EQ(holder->profile.open_path, dir + "prog/shipped.bap");

  // A DOS-era name in capitals: read, and saved back over itself.
  write("PACK.BAP", "x\nrated_cap=1500\n");
  ASSERT_EQ(read_profile(*holder, "pack.bap"), 0);
  EXPECT_EQ(holder->profile.rated_cap, 1500);
  // The name found on disk replaces the one asked for. That is why the save below goes to PACK.BAP
  // without a question, and why the backup gets a name in capitals too.
  EXPECT_EQ(holder->profile.file_name, "PACK.BAP");
  holder->profile.rated_cap = 1600;
  ASSERT_EQ(write_profile(*holder, "pack.bap"), 0);
  EXPECT_FALSE(file_exists("pack.bap"));
  EXPECT_NE(read("PACK.BAP").find("rated_cap=1600mAh"), std::string::npos);
  EXPECT_EQ(read("PACK.BAK"), "x\nrated_cap=1500\n");
}

TEST_F(ProfileFileTest, OverwritingAnotherProfileAsksAndKeepsABackup) {
  // The holder has no file name yet, so this existing file belongs to another profile and saving
  // over it has to be confirmed.
  write("other.bap", "old other\n");
  holder->profile.rated_cap = 2000;
  holder->changed = 1;
  // Declined: the file and the profile stay as they were.
  type("n");
  EXPECT_EQ(write_profile(*holder, "other.bap"), 1);
  EXPECT_TRUE(on_screen("This battery profile already exists.  Do you want to overwrite it (y/N)? n."));
  EXPECT_EQ(read("other.bap"), "old other\n");
  EXPECT_EQ(holder->changed, 1);
  EXPECT_EQ(holder->profile.file_name, "");
  // Enter is no.
  type("<Enter>");
  EXPECT_EQ(write_profile(*holder, "other.bap"), 1);

  type("y");
  EXPECT_EQ(write_profile(*holder, "other.bap"), 0);
  EXPECT_EQ(read("other.BAK"), "old other\n");
  EXPECT_EQ(read("other.bap"), profile_text(holder->profile));
  EXPECT_EQ(holder->profile.file_name, "other.bap");
  EXPECT_EQ(holder->changed, 0);

  // Its own name: no question, the previous version becomes the backup.
  std::string first = read("other.bap");
  // Changed so that the new file differs from the old one; otherwise the backup check could not
  // tell the two versions apart.
  holder->profile.rated_cap = 2100;
  EXPECT_EQ(write_profile(*holder, "other.bap"), 0);
  EXPECT_EQ(read("other.BAK"), first);

  // A backup name from the file-name part only.
  std::filesystem::create_directory("v1.2");
  // The folder name contains a dot, so cutting the path at its first dot would give "v1.BAK". The
  // first call creates the file and the second one has something to back up.
  EXPECT_EQ(write_profile(*holder, "v1.2/pack.bap"), 0);
  EXPECT_EQ(write_profile(*holder, "v1.2/pack.bap"), 0);
  EXPECT_TRUE(file_exists("v1.2/pack.BAK"));
}

TEST_F(ProfileFileTest, AFileThatCannotBeWrittenIsReported) {
  write("keep.bap", "x\nrated_cap=5\n");
  ASSERT_EQ(read_profile(*holder, "keep.bap"), 0);
  holder->changed = 1;
  EXPECT_EQ(write_profile(*holder, "no/such/dir/new.bap"), 1);
  EXPECT_TRUE(on_screen("Unable to open \"no/such/dir/new.bap\""));
  // A failed save also drops the name keep.bap. The changed flag stays set, so the unsaved work is
  // still known as such.
  EXPECT_EQ(holder->profile.file_name, "");
  EXPECT_EQ(holder->changed, 1);
  EXPECT_TRUE(pending_pause());

  // A disk that fills up during the write: the write is what failed, and
  // the old file stays as it was, without a backup.
  write("full.bap", "original\n");
  clear_screen(ClearMode::DropPause);
  // The name was cleared by the failed save above, so the existing full.bap brings up the
  // overwrite question.
  type("y");
  {
    // 16 bytes is less than the title line alone, so the profile cannot fit. The block limits the
    // restriction to this one write; the original file is created before it.
    test::FileSizeLimit full(16);
    EXPECT_EQ(write_profile(*holder, "full.bap"), 1);
  }
  EXPECT_TRUE(on_screen("Unable to write \"full.bap\": File too large")) << screen_text();
  EXPECT_FALSE(on_screen("Unable to open \"full.bap\""));
  EXPECT_EQ(read("full.bap"), "original\n");
  EXPECT_FALSE(file_exists("full.BAK"));
  EXPECT_EQ(holder->profile.file_name, "");

  // A folder that cannot be written: the old file stays whole.
  if (geteuid() != 0) {
    std::filesystem::create_directory("ro");
    write("ro/p.bap", "original\n");
    // Without write permission on the folder, no file in it can be created, renamed or removed.
    chmod("ro", 0555);
    clear_screen(ClearMode::DropPause);
    type("y");
    EXPECT_EQ(write_profile(*holder, "ro/p.bap"), 1);
    EXPECT_EQ(read("ro/p.bap"), "original\n");
    // Write permission is given back so that the folder's contents can be deleted afterwards.
    chmod("ro", 0755);
  }
}

}  // namespace
}  // namespace zel
