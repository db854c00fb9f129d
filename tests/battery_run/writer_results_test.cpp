// What the test writes into its results file itself: the header, the date
// line, the reading lines with the "Disk Full." rule, and the closing
// summary line.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <sys/resource.h>

#include "battery_run/channel_engine.h"
#include "battery_run/recording.h"
#include "engine_fixture.h"
#include "loop_recording_screen.h"
#include "whole_test_fixture.h"

namespace zel::test {
namespace {

class WriterTest : public EngineTest {
 protected:
  std::vector<std::string> file_lines() {
    test->results.close();
    return lines_of(results_path);
  }
};

TEST_F(WriterTest, TheHeaderHoldsEachGroupForEveryPositionInTurn) {
  open_test(scenario_of(pack("nimh", 6, 2000, 0.5), pack("nicd", 4, 1000, 0.5)));
  settings->write2disk_BP = 1;
  add_position(0, example("nimh2000.bap"));
  BatteryProfile resistive = example("nicd1000.bap");
  resistive.iload = 0;
  resistive.rload = 10.0f;
  resistive.file_name.clear();
  resistive.open_path.clear();  // set up in the editor, never saved
  add_position(1, resistive);
  test->Active[1].bp_answer = ".bap";
  test->additional[0] = {ADD_CURRENT, 0};
  test->num_additional_chan = 1;
  type("\"a header test\" <Enter>");
  write_header(*test);
  EXPECT_EQ(channel_load(*test, 0, LoadQuery::IdealMa), 0.0f);  // set back to off

  const auto lines = file_lines();
  const std::string nimh = std::string(ZEL_SOURCE_DIR) + "/data/nimh2000.bap";
  std::vector<std::string> expected = {
      "Zelotron Data File", "", "identification 030", "model VEREVI by Quorvex Technologies Inc.",
      "desc a header test", "channel 0 1", "channel 1 1", "cut_off_voltage 0 1.050V/cell",
      "cut_off_voltage 1 1.050V/cell", "n_cells 0 6", "n_cells 1 4", "I_load 0 1000.000mA",
      "R_load 1 10.000\xEA"};
  for (const char* c : {"0", "1"})
    for (const char* r : {"0", "1"}) expected.push_back(std::string("range_v ") + c + " " + r);
  for (const char* c : {"0", "1"})
    for (const char* r : {"0", "1"}) expected.push_back(std::string("q_current ") + c + " " + r);
  for (const std::string& l : std::vector<std::string>{
           "charge_type 0 CC", "charge_type 1 CC", "bp_fn 0 " + nimh,
           "bp_desc 0 6 cell 2000mAh NiMH pack, timed charge", "bp_fn 1 .bap",
           "bp_desc 1 4 cell 1000mAh NiCd pack, timed charge", "", "*battery_profile 1 0 " + nimh})
    expected.push_back(l);
  // The profile file's lines, empty ones left out.
  for (const auto& l : lines_of(nimh))
    if (!l.empty()) expected.push_back(l);
  for (const char* l : {"*battery_profile 0", "", "", "*battery_profile 1 1 ", "*battery_profile 0", "",
                        "serial_number 4711", "additional 0 current 0"})
    expected.push_back(l);
  ASSERT_EQ(lines.size(), expected.size());
  const std::regex range(R"(range_v [01] [01] \d+\.\d{3}V)"), q(R"(q_current [01] [01] \d+\.\d{6}mA)");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (expected[i].rfind("range_v", 0) == 0 || expected[i].rfind("q_current", 0) == 0) {
      EXPECT_EQ(lines[i].substr(0, expected[i].size()), expected[i]);
      EXPECT_TRUE(std::regex_match(lines[i], range) || std::regex_match(lines[i], q)) << lines[i];
    } else {
      EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
    }
  }
}

TEST_F(WriterTest, ACombinedPositionAndNoDescription) {
  open_test(scenario_of(pack("nimh", 6, 2000, 0.5), pack("nimh", 6, 2000, 0.5)));
  add_position(0, example("nimh2000.bap"), 1);
  type("<Enter>");
  write_header(*test);
  const auto lines = file_lines();
  EXPECT_EQ(lines[4], "channel 0 1");
  EXPECT_EQ(records_of(lines, "combined ").size(), 1u);
  EXPECT_EQ(records_of(lines, "combined ")[0], "combined 0 1");
  EXPECT_EQ(records_of(lines, "desc").size(), 0u);
  EXPECT_EQ(lines.back(), "serial_number 4711");
}

TEST_F(WriterTest, TheDateLineAndTheStartAndEndRecords) {
  open_test(scenario_of(pack("nimh", 6, 2000, 0.5)));
  LocalTime d;
  d.year = 1996;
  d.month = 3;
  d.day = 5;
  d.hour = 14;
  d.minute = 7;
  d.second = 9;
  test->writer.date_line(d);
  test->writer.test_started(test->elapsed);
  test->elapsed = 86400 * 30;
  test->writer.test_ended(test->elapsed);
  EXPECT_EQ(file_lines(), (std::vector<std::string>{"Battery test date 1996/03/05 14:07:09", "",
                                                     "*battery_test 1 0", "*battery_test 0 2592000", ""}));
}

TEST_F(WriterTest, AReadingLineHoldsThePeriodsMeanVoltagesThenTheAdditionalValues) {
  open_test(scenario_of(pack("nimh", 6, 2000, 0.5), pack("nicd", 4, 1000, 0.5)));
  add_position(0, example("nimh2000.bap"));
  add_position(1, example("nicd1000.bap"));
  BatteryTest& t = *test;
  t.Active[0].rec_v_sum = 74.0;
  t.Active[0].rec_dt = 10;
  t.Active[1].rec_dt = 0;
  t.Active[1].voltage = NO_READING;
  t.Active[0].bs->current = -999.94f;
  t.Active[1].infl.slope_f = 0.0001f;
  t.additional[0] = {ADD_CURRENT, 0};
  t.additional[1] = {ADD_SLOPE, 1};
  t.num_additional_chan = 2;
  t.elapsed = 120;
  write_reading(t, false);
  t.num_additional_chan = 0;
  t.elapsed = 130;
  write_reading(t, true);
  EXPECT_EQ(file_lines(), (std::vector<std::string>{"120 7.400 -1.000 -999.9 6.0 ", "130 7.400 -1.000 "}));
  EXPECT_EQ(t.Active[0].rec_dt, 0u);
  EXPECT_EQ(t.Active[0].rec_v_sum, 0.0);
  EXPECT_FLOAT_EQ(t.Active[0].voltage, 7.4f);
}

TEST_F(WriterTest, DiskFullIsShownOnlyUnderTheMessagesThatOutrankIt) {
  open_test(scenario_of(pack("nimh", 6, 2000, 0.5)));
  add_position(0, example("nimh2000.bap"));
  BatteryTest& t = *test;
  auto s = std::make_unique<RecordingScreen>();
  RecordingScreen& screen = *s;
  t.screen = std::move(s);
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  t.results.out() << "Zelotron Data File\n" << std::flush;
  rlimit none = saved;
  none.rlim_cur = std::filesystem::file_size(results_path);
  setrlimit(RLIMIT_FSIZE, &none);
  for (int priority : {0, 3, 4, 5}) {
    screen.messages.clear();
    recorded_speaker().clear();
    t.msg_priority = static_cast<std::int16_t>(priority);
    write_reading(t, false);
    const bool shown = priority <= 3;
    EXPECT_EQ(screen.messages, shown ? std::vector<std::string>{"Disk Full."} : std::vector<std::string>{})
        << priority;
    EXPECT_EQ(t.msg_priority, shown ? 3 : priority);
    EXPECT_EQ(recorded_speaker().tones().size(), shown ? 1u : 0u);
  }
  EXPECT_EQ(t.msg_timeout, 60);
  setrlimit(RLIMIT_FSIZE, &saved);
  t.elapsed = 10;
  write_reading(t, false);
  EXPECT_FALSE(t.results.failed());
  const auto lines = file_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].substr(0, 3), "10 ");
}

struct SummaryCase {
  const char* name;
  // Per position: its cutoff, whether the cycle in progress reached the
  // cutoff (-1: no cycles at all), its A/D errors.
  std::vector<std::tuple<float, int, unsigned>> positions;
  bool just_charge;
  const char* line;
};

TEST_F(WriterTest, TheSummaryLineNamesIncompleteDischargesThenADErrors) {
  const SummaryCase cases[] = {
      {"nothing to say", {{1.0f, 1, 0}}, false, ""},
      {"one unfinished", {{1.0f, 0, 0}}, false, "ch1 **incomplete discharge; "},
      {"both unfinished, errors on 2",
       {{1.0f, 0, 0}, {1.0f, 0, 3}},
       false,
       "ch1, ch2, **incomplete discharge; ch2 **A/D errors;"},
      {"errors on both", {{1.0f, 1, 1}, {1.0f, 1, 2}}, false, "ch1, ch2, **A/D errors;"},
      {"no cutoff", {{0.0f, 0, 0}}, false, ""},
      {"no cycles", {{1.0f, -1, 0}}, false, ""},
      {"charge only", {{1.0f, 0, 1}}, true, "ch1 **A/D errors;"},
  };
  open_test(scenario_of(pack("nimh", 6, 2000, 0.5), pack("nicd", 4, 1000, 0.5)));
  const BatteryProfile profile = example("nicd1000.bap");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test->chan_count = 0;
    test->just_charge = c.just_charge ? 1 : 0;
    for (const auto& [cutoff, complete, errors] : c.positions) {
      const int p = add_position(test->chan_count, profile, NEITHER, complete < 0 ? 0 : 1);
      ActiveChannel& A = test->Active[static_cast<std::size_t>(p)];
      A.cutoff = cutoff;
      if (A.cycle_current_ptr) A.cycle_current_ptr->dis_complete = static_cast<std::int16_t>(complete);
      A.ad_errors = errors;
    }
    EXPECT_EQ(summary_line(*test), c.line);
  }
}

}  // namespace
}  // namespace zel::test
