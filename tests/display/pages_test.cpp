// The test's pages: the cycle results, the additional and extra
// information and the diagnostics, for one channel, two channels and a
// combined pair.
#include <gtest/gtest.h>

#include <fstream>
#include <iomanip>
#include <sstream>
#include <vector>

#include "battery_run/unit_diagnosis.h"
#include "display/disk_space.h"
#include "display/text_pages.h"
#include "display_fixture.h"

namespace zel::test {
namespace {

class PagesTest : public DisplayTest {
 protected:
  void nicd_profile(ActiveChannel& a) {
    BatteryProfile& bp = *a.BP;
    bp.file_name = "nicd10.bap";
    bp.desc = "Ten sub-C NiCd cells";
    bp.charge_type = CHARGE_TIMED;
    bp.isource_quick = 330;
    bp.charge_quick_min = 182;
    bp.isource_stand = 100;
    bp.charge_stand_min = 300;
    bp.isource_trick = 20;
    a.iload = 500;
    a.n_cells = 10;
    a.cutoff = 1.1f;
    a.state = STATE_DISCHARGE;
  }
  void lead_profile(ActiveChannel& a) {
    BatteryProfile& bp = *a.BP;
    bp.charge_type = CHARGE_VOLTAGE;
    bp.isource_quick = 2800;
    bp.charge_quick_min = 225;
    bp.isource_stand = 140;
    bp.charge_stand_min = 2880;
    bp.isource_trick = 700;
    bp.float_charge = 2.4f;
    bp.float_trick = 2.275f;
    bp.rload = 2.2f;
    a.n_cells = 6;
    a.cutoff = 1.75f;
    a.state = STATE_STANDARD;
  }
  static void fill_cycles(ActiveChannel& a) {
    add_cycles(a, 3);
    CycleRecord& c1 = *a.cycle_list;
    c1.number = 1;
    c1.dis_capacity = 1234.4f;
    c1.dis_energy = 14400;
    c1.dis_avg_voltage = 11.7f;
    c1.dis_avg_current = -499.96f;
    c1.dis_time = 8888;
    c1.dis_complete = 1;
    c1.chg_capacity = 1500;
    c1.chg_avg_voltage = 13.55f;
    c1.chg_time = 30000;
    c1.chg_complete = 1;
    add_next(c1, 2);
    CycleRecord& c2 = *c1.next;
    c2.dis_capacity = 99.99f;
    c2.dis_energy = 999;
    c2.dis_avg_voltage = 12.0f;
    c2.dis_avg_current = -12345;
    c2.dis_time = 65;
    c2.dis_complete = 1;
    add_next(c2, 3);  // never shown: the cycle before it is not finished
    a.cycle_current_ptr = &c2;
  }
  static void add_next(CycleRecord& r, int number) {
    r.next = std::make_unique<CycleRecord>();
    r.next->number = static_cast<std::int16_t>(number);
  }
  template <class Write>
  static std::string page(Write write, BatteryTest& t) {
    std::ostringstream s;
    write(t, s);
    return s.str();
  }
};

// Numbers as the pages write them.
std::string fixed(double v, int decimals) {
  std::ostringstream s;
  s << std::fixed << std::setprecision(decimals) << v;
  return s.str();
}

const char* const CYCLE_HEAD =
    "|             discharge                           |       charge              |\n"
    "| #|  time | capacity | energy | voltage | current|  time | capacity | voltage|\n";
const std::string DASHES = " " + std::string(64, '-') + "\\\n";

TEST_F(PagesTest, CycleResultsOfTwoChannels) {
  BatteryTest& t = make_test(2);
  fill_cycles(pos(0));
  const std::string expected =
      "Charge/Discharge Results:\n/--Channel: 1" + DASHES + CYCLE_HEAD +
      "| 1|02h 28m|  1234mAh |  14.4KJ|  11.70V | 500.0mA|08h 20m|  1500mAh | 13.55V |\n"
      "| 2|01m 05s| 99.99mAh |   999J |  12.00V |  12.3A *00m 00s|  0.00mAh |  0.00V |\n"
      "\n/--Channel: 2" + DASHES + CYCLE_HEAD +
      "| 1*00m 00s|  0.00mAh |     0J |   0.00V |   0.0mA*00m 00s|  0.00mAh |  0.00V |\n"
      " * = cycle not yet completed\n";
  EXPECT_EQ(page(write_cycle_results, t), expected);
}

TEST_F(PagesTest, CycleResultsOfOneChannelAndOfACombinedPair) {
  for (bool combined : {false, true}) {
    SCOPED_TRACE(combined);
    BatteryTest& t = make_test(1, combined ? 0 : 1, combined);
    ActiveChannel& a = pos(0);
    add_cycles(a, 101);
    // A hundred finished cycles: the hundredth row starts with its number.
    for (CycleRecord* r = a.cycle_list.get(); r && r->number <= 100; r = r->next.get()) {
      r->dis_complete = r->chg_complete = 1;
      r->dis_time = r->chg_time = 3600;
    }
    std::string text = page(write_cycle_results, t);
    EXPECT_EQ(text.substr(0, 41), std::string("Charge/Discharge Results:\n/--Channel: ") + (combined ? "1" : "2") + " -");
    EXPECT_NE(text.find("\n|99|01h 00m|  0.00mAh |     0J |   0.00V |   0.0mA|01h 00m|  0.00mAh |  0.00V |\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n100|01h 00m|  0.00mAh |"), std::string::npos);
    EXPECT_NE(text.find("\n101*00m 00s|"), std::string::npos);
    EXPECT_EQ(text.find("/--Channel: 2", 30), std::string::npos);
    test.reset();
  }
}

TEST_F(PagesTest, CycleResultsOnTheConsoleAndInTheFile) {
  BatteryTest& t = make_test(1);
  fill_cycles(pos(0));
  display->put_screen(t, SCREEN_HISTORY);
  t.show_message("Channel 1 finished discharging.", 1, 60);
  recorded_speaker().tone(1000);
  t.show_cycle_results();
  EXPECT_EQ(display->screen_code(), SCREEN_HISTORY | SCREEN_PAGE_FLAG);
  EXPECT_EQ(t.msg_priority, 0);
  EXPECT_NE(recorded_speaker().tones().back().length, -1);  // silenced
  EXPECT_EQ(row(1), "Charge/Discharge Results:");
  EXPECT_EQ(row(2), "/--Channel: 1 " + std::string(64, '-') + "\\");
  EXPECT_EQ(row(5), "| 1|02h 28m|  1234mAh |  14.4KJ|  11.70V | 500.0mA|08h 20m|  1500mAh | 13.55V |");
  EXPECT_EQ(row(7), " * = cycle not yet completed");
  // The stream's own format is given back.
  con() << 2.5f;
  EXPECT_EQ(row(8), "2.5");

  // Into the results file, as the test ends: the screen stays.
  ASSERT_EQ(t.results.open_new(temp_dir() + "pack.ZEL"), ResultsFile::OpenResult::Opened);
  display->put_screen(t, SCREEN_MAIN);
  const std::string shown = screen_text();
  t.results.out() << display->cycle_results_text(t);
  EXPECT_EQ(display->screen_code(), SCREEN_MAIN);
  EXPECT_EQ(screen_text(), shown);
  ASSERT_TRUE(t.results.close());
  std::ifstream in(temp_dir() + "pack.ZEL");
  std::stringstream file;
  file << in.rdbuf();
  EXPECT_EQ(file.str(), page(write_cycle_results, t));
}

TEST_F(PagesTest, AdditionalInformationOfTwoChannels) {
  BatteryTest& t = make_test(2);
  nicd_profile(pos(0));
  lead_profile(pos(1));
  ASSERT_EQ(t.results.open_new(temp_dir() + "pack.ZEL"), ResultsFile::OpenResult::Opened);
  t.timers.write.period = 30;
  const std::string power = page([](BatteryTest& bt, std::ostream& o) { o << bt.analyzer->cal.measured.max_power[0]; }, t);
  const std::string power2 = page([](BatteryTest& bt, std::ostream& o) { o << bt.analyzer->cal.measured.max_power[1]; }, t);
  const std::string expected = "\nChannel 1:\n"
                               "Battery Profile filename: nicd10.bap.\n"
                               "Ten sub-C NiCd cells\n"
                               " Discharge load: 500mA\n"
                               " Minimum discharge voltage (cutoff voltage): 1.1 V per cell.\n"
                               " Maximum power: " + power + "W.\n"
                               " Quick charger: 330mA for 03h 02m.\n"
                               " Standard charger: 100mA for 05h 00m.\n"
                               " Trickle charger: 20mA indefinitely.\n"
                               "\nChannel 2:\n"
                               "Battery Profile filename: temporary.\n"
                               " Discharge load: 2.2\xEA\n"
                               " Minimum discharge voltage (cutoff voltage): 1.75 V per cell.\n"
                               " Maximum power: " + power2 + "W.\n"
                               " Quick charger: 2800mA until 14.4V is reached.\n"
                               " Standard charger: 14.4V for 48h 00m or until current drops below: 140mA.\n"
                               " Trickle charger: 13.65V indefinitely.\n";
  // The free space moves while other programs write: only its form is fixed.
  std::string text = page(write_additional_info, t);
  const std::string first = "Data currently written to disk every 30 seconds.\n";
  ASSERT_EQ(text.substr(0, first.size()), first);
  const std::size_t drive_end = text.find('\n', first.size()) + 1;
  const std::string drive = text.substr(first.size(), drive_end - first.size());
  const std::string head = "Drive " + mount_point(t.results.path()) + ": has ", tail = " bytes available.\n";
  ASSERT_GT(drive.size(), head.size() + tail.size()) << text;
  EXPECT_EQ(drive.substr(0, head.size()), head);
  EXPECT_EQ(drive.substr(drive.size() - tail.size()), tail);
  EXPECT_EQ(drive.substr(head.size(), drive.size() - head.size() - tail.size()).find_first_not_of("0123456789"),
            std::string::npos)
      << drive;
  EXPECT_EQ(text.substr(drive_end), expected);

  // Finished, without cells, with an external sensor; a pack that is not
  // charged has no charger lines.
  pos(0).state = STATE_DONE;
  pos(1).state = STATE_DISCHARGE;
  pos(1).n_cells = 0;
  pos(1).BP->rload = 0;
  pos(1).BP->charge_type = CHARGE_NONE;
  pos(1).battery_temp = 24.25f;
  pos(1).BP->qcharge_exit_temp = 45;
  text = page(write_additional_info, t);
  EXPECT_EQ(text.find(" Minimum discharge voltage (cutoff voltage): 1.1"), std::string::npos);
  EXPECT_NE(text.find("\nChannel 2:\nBattery Profile filename: temporary.\n Discharge load: none\n"
                      " Minimum discharge voltage (cutoff voltage):  0V (there is none).\n Maximum power: " +
                      power2 + "W.\nExternal Temperature sensor: 24.2\xF8" "C, quick charge termination at: 45\xF8" "C.\n"),
            std::string::npos)
      << text;
}

TEST_F(PagesTest, AdditionalInformationOfACombinedPairAndOfJustCharge) {
  BatteryTest& t = make_test(1, 0, true);
  ActiveChannel& a = pos(0);
  nicd_profile(a);
  a.BP->charge_type = CHARGE_PEAK;
  a.BP->isource_quick = FULL_CHARGE;
  const unsigned full_pair = t.analyzer->cal.current_ma(0, FULL_CHARGE, 2.0f);
  ASSERT_GT(full_pair, 0u);
  // Without a results file: nothing about the disk.
  std::string text = page(write_additional_info, t);
  EXPECT_EQ(text.substr(0, 12), "\nChannel 1:\n");
  EXPECT_NE(text.find(" Quick charger: " + std::to_string(full_pair) + "mA until voltage peak is detected.\n"),
            std::string::npos)
      << text;
  // Full on is both chargers' source; currents in mA are the pair's already.
  EXPECT_NE(text.find(" Standard charger: 100mA for 05h 00m.\n Trickle charger: 20mA indefinitely.\n"),
            std::string::npos)
      << text;

  struct Case {
    int just_charge;
    std::uint32_t period;
    const char* first;
  };
  const Case cases[] = {
      {0, 0, "Data not written to disk.\n\nChannel 1:\n"},
      {1, 30, "Data not written to disk.\n\nChannel 1:\n"},
  };
  ASSERT_EQ(t.results.open_new(temp_dir() + "pack.ZEL"), ResultsFile::OpenResult::Opened);
  for (const Case& c : cases) {
    t.just_charge = static_cast<std::int16_t>(c.just_charge);
    t.timers.write.period = c.period;
    text = page(write_additional_info, t);
    EXPECT_EQ(text.substr(0, std::string(c.first).size()), c.first);
    EXPECT_EQ(text.find("Discharge load") != std::string::npos, c.just_charge == 0);
  }
}

TEST_F(PagesTest, ExtraInformation) {
  BatteryTest& t = make_test(2);
  t.aux[0].heat_sink_temp = 31.6f;
  t.aux[0].temp_limit = 60;
  EXPECT_EQ(page(write_extra_info, t),
            "Chan1 temperature: 32\xF8" "C, overtemperature at: 60\xF8" "C.\n"
            "\n Combined Information:\n"
            "Channel 1 is combined with: nothing.\n"
            "Channel 2 is combined with: nothing.\n");
  test.reset();

  BatteryTest& pair = make_test(1, 0, true);
  pair.aux[0].heat_sink_temp = 40.4f;
  pair.aux[0].temp_limit = 62;
  pair.aux[1].heat_sink_temp = 41.5f;
  pair.aux[1].temp_limit = 60;
  pair.aux[0].unit_voltage = 12.1f;
  pair.aux[1].unit_voltage = 12.05f;
  pair.analyzer->set_load(0, LoadBy::Index, 3);
  pair.analyzer->set_load(1, LoadBy::Index, 2);
  pos(0).state = STATE_DISCHARGE;
  const std::string head =
      "Chan1 temperature: 40\xF8" "C, overtemperature at: 62\xF8" "C.\n"
      "Chan2 temperature: 42\xF8" "C, overtemperature at: 60\xF8" "C.\n"
      "\n Combined Information:\n"
      "Channel 1 is combined with: channel 2.\n"
      "Channel's 1 voltage: 12.10V, and channel's 2 voltage: 12.05V.\n";
  EXPECT_EQ(page(write_extra_info, pair),
            head + "Discharge on channel 1 is set to: " + fixed(pair.analyzer->load_setting(0, LoadQuery::IdealMa), 0) +
                "mA, and on channel 2 is set to: " + fixed(pair.analyzer->load_setting(1, LoadQuery::IdealMa), 0) +
                "mA.\n");
  pair.analyzer->set_load(0, LoadBy::Index, 0);
  pair.analyzer->set_load(1, LoadBy::Index, 0);
  pos(0).state = STATE_QUICK;
  EXPECT_EQ(page(write_extra_info, pair),
            head + "Charge on channel 1 is set to: " + fixed(pair.analyzer->charge_setting(0, ChargeQuery::MeasuredMa), 0) +
                "mA, and on channel 2 is set to: " +
                fixed(pair.analyzer->charge_setting(1, ChargeQuery::MeasuredMa), 0) + "mA.\n");
  pos(0).state = STATE_RECOVERY;
  EXPECT_EQ(page(write_extra_info, pair), head);

  // On the console it is a page.
  display->put_screen(pair, SCREEN_MAIN);
  pair.show_extra_info();
  EXPECT_EQ(display->screen_code(), SCREEN_MAIN | SCREEN_PAGE_FLAG);
  EXPECT_EQ(row(1), "Chan1 temperature: 40°C, overtemperature at: 62°C.");
}

TEST_F(PagesTest, DiagnosticsOnTheConsoleAndInTheFile) {
  BatteryTest& t = make_test(2);
  t.analyzer->set_load(0, LoadBy::Index, 3);
  t.aux[0].load_power = 5.85f;
  pos(0).state = STATE_DISCHARGE;
  pos(1).state = STATE_TRICKLE;
  pos(1).charger_off_during_ad = 1;
  const std::string load = fixed(t.analyzer->load_setting(0, LoadQuery::IdealMa), 1);

  // Into the results file, every line behind "**".
  ASSERT_EQ(t.results.open_new(temp_dir() + "diag.ZEL"), ResultsFile::OpenResult::Opened);
  t.writer.diagnostics(display->diagnostics_text(t, diagnose(t)));
  ASSERT_TRUE(t.results.close());
  std::ifstream in(temp_dir() + "diag.ZEL");
  std::stringstream file;
  file << in.rdbuf();
  std::istringstream lines(file.str());
  std::string line;
  std::vector<std::string> got;
  while (std::getline(lines, line)) got.push_back(line);
  ASSERT_EQ(got.size(), 11u) << file.str();
  for (const std::string& l : got) EXPECT_EQ(l.substr(0, 2), "**");
  EXPECT_EQ(got[0], "**Run time Diagnositics:");
  EXPECT_EQ(got[1], "**Channel: 1:");
  EXPECT_EQ(got[2].substr(0, 17 + load.size() + 4), "**  load set to: " + load + "mA, ");
  EXPECT_NE(got[2].find(",  measured load current: "), std::string::npos);
  EXPECT_EQ(got[3], "**  charge set to: 0.0mA");
  EXPECT_EQ(got[4], "**  constant current power: 5.8W");
  EXPECT_EQ(got[5], "**Channel: 2:");
  EXPECT_EQ(got[6], "**  load set to: 0.0mA,  measured load current: 0.0mA");
  EXPECT_EQ(got[8], "**  constant current power: 0.0W");
  EXPECT_EQ(got[9], "**During A/D, charge is turned off on channel 2.");
  EXPECT_EQ(got[10], "**Fan is: off.");
  // The measured load is 0 up to the zero threshold, else the measurement.
  const double measured = std::stod(got[2].substr(got[2].find("current: ") + 9));
  EXPECT_TRUE(measured == 0.0 || measured > LOAD_CURRENT_ZERO_MA) << got[2];
  t.analyzer->set_load(0, LoadBy::Index, 0);

  // On the console: a page, a blank line first and one before each channel.
  pos(1).charger_off_during_ad = 0;
  display->put_screen(t, SCREEN_MAIN);
  t.show_diagnostics(diagnose(t));
  EXPECT_EQ(display->screen_code(), SCREEN_MAIN | SCREEN_PAGE_FLAG);
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(row(2), "Run time Diagnositics:");
  EXPECT_EQ(row(3), "");
  EXPECT_EQ(row(4), "Channel: 1:");
  EXPECT_EQ(row(8), "");
  EXPECT_EQ(row(9), "Channel: 2:");
  EXPECT_EQ(row(13), "During A/D, charge is not turned off on channel 2.");
  EXPECT_EQ(row(14), "Fan is: off.");
}

TEST_F(PagesTest, DiagnosticsWithoutAFanAndWithTheFanOn) {
  sim::Scenario s = sim::default_scenario();
  s.unit.fan = false;
  use_scenario(s);
  BatteryTest& t = make_test(1);
  std::ostringstream out;
  write_diagnostics(t, diagnose(t), out, false);
  EXPECT_NE(out.str().find("\nFan is: not available.\n"), std::string::npos) << out.str();
  test.reset();

  use_scenario(sim::default_scenario());
  BatteryTest& fan = make_test(1);
  fan.analyzer->set_fan(SwitchOp::Set);
  std::ostringstream on;
  write_diagnostics(fan, diagnose(fan), on, false);
  EXPECT_NE(on.str().find("\nFan is: on.\n"), std::string::npos) << on.str();
}

}  // namespace
}  // namespace zel::test
