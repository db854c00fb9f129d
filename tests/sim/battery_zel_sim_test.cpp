// The zel-sim tool: its command line, and the built program's CSV.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "sim/battery/battery_pack.h"
#include "sim/battery/pack_run.h"
#include "sim/battery/pack_state.h"
#include "sim/battery/sim_command.h"

namespace zel::sim {
namespace {

std::variant<SimCommand, std::string> parse(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> args;
  for (std::string w; in >> w;) args.push_back(w);
  return parse_sim_command(args);
}

struct Output {
  std::string text;
  int status;
};

Output run_tool(const std::string& args, const char* redirect) {
  std::string cmd = std::string(ZEL_BIN_DIR "/zel-sim ") + args + " " + redirect;
  Output out{{}, -1};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.text.append(buf, n);
  int st = pclose(p);
  out.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

TEST(BatteryZelSimTest, ParsesRunsAndDefaults) {
  auto d = parse("discharge --chem nimh --cells 4 --capacity 2000 --current 400");
  ASSERT_TRUE(std::holds_alternative<SimCommand>(d)) << std::get<std::string>(d);
  const RunPlan& dr = std::get<SimCommand>(d).run;
  EXPECT_EQ(dr.mode, RunMode::discharge);
  EXPECT_EQ(dr.pack.chemistry, Chemistry::nimh);
  EXPECT_EQ(dr.pack.cells, 4);
  EXPECT_DOUBLE_EQ(dr.pack.rated_capacity_mah, 2000);
  EXPECT_DOUBLE_EQ(dr.current_a, 0.4);
  EXPECT_DOUBLE_EQ(dr.cutoff_v_per_cell, 1.0);
  EXPECT_DOUBLE_EQ(dr.pack.initial_soc, 1.0);
  EXPECT_DOUBLE_EQ(dr.pack.ambient_c, 20);
  EXPECT_DOUBLE_EQ(dr.step_s, 1);

  auto c = parse(
      "charge --chem=NiCd --capacity=1000 --current=1000 --hours=1.5 --ambient 30 --step 0.5");
  ASSERT_TRUE(std::holds_alternative<SimCommand>(c)) << std::get<std::string>(c);
  const RunPlan& cr = std::get<SimCommand>(c).run;
  EXPECT_EQ(cr.pack.chemistry, Chemistry::nicd);
  EXPECT_EQ(cr.pack.cells, 1);
  EXPECT_DOUBLE_EQ(cr.pack.initial_soc, 0.0);
  EXPECT_DOUBLE_EQ(cr.pack.ambient_c, 30);
  EXPECT_DOUBLE_EQ(cr.pack.initial_temp_c, 30);
  EXPECT_DOUBLE_EQ(cr.hours, 1.5);
  EXPECT_DOUBLE_EQ(cr.step_s, 0.5);

  auto v = parse(
      "cv --chem lead --cells 6 --capacity 7000 --volts 2.4 --limit 2800 --hours 12 --soc 0.2 "
      "--weak-cell 3 --weak-capacity 0.8 --weak-soc 0.1 --resistance 0.05");
  ASSERT_TRUE(std::holds_alternative<SimCommand>(v)) << std::get<std::string>(v);
  const RunPlan& vr = std::get<SimCommand>(v).run;
  EXPECT_EQ(vr.mode, RunMode::constant_voltage);
  EXPECT_DOUBLE_EQ(vr.volts_per_cell, 2.4);
  EXPECT_DOUBLE_EQ(vr.limit_a, 2.8);
  ASSERT_TRUE(vr.pack.weak_cell.has_value());
  EXPECT_EQ(vr.pack.weak_cell->index, 2);
  EXPECT_DOUBLE_EQ(vr.pack.weak_cell->capacity_factor, 0.8);
  EXPECT_DOUBLE_EQ(*vr.pack.weak_cell->soc, 0.1);
  EXPECT_DOUBLE_EQ(*vr.pack.internal_resistance_ohm, 0.05);

  auto lead = parse("discharge --chem lead --cells 6 --capacity 7000 --current 350");
  EXPECT_DOUBLE_EQ(std::get<SimCommand>(lead).run.cutoff_v_per_cell, 1.75);
  EXPECT_TRUE(std::get<SimCommand>(parse("charge --help")).help);
}

TEST(BatteryZelSimTest, RefusesBadArguments) {
  struct Case {
    const char* args;
    const char* says;
  } cases[] = {
      {"", "no run"},
      {"recharge --chem nimh", "unknown run"},
      {"discharge --chem lithium --capacity 1 --current 1", "unknown chemistry"},
      {"discharge --capacity 2000 --current 400", "--chem is missing"},
      {"discharge --chem nimh --current 400", "--capacity is missing"},
      {"discharge --chem nimh --capacity 2000", "--current is missing"},
      {"charge --chem nimh --capacity 2000 --current 200", "--hours is missing"},
      {"cv --chem lead --capacity 7000 --limit 700 --hours 1", "--volts is missing"},
      {"discharge --chem nimh --capacity 2k --current 400", "needs a number"},
      {"discharge --chem nimh --capacity 2000 --current 400 --cells 2.5", "whole number"},
      {"discharge --chem nimh --capacity 2000 --current", "needs a value"},
      {"discharge --chem nimh --capacity 2000 --current 400 --colour red", "unknown option"},
      {"discharge --chem nimh --capacity 2000 --current 400 --soc 1.5", "state of charge"},
      {"discharge --chem nimh --capacity 2000 --current -5", "current must be"},
      {"discharge --chem nimh --capacity 2000 --current 400 --step 0", "step must be"},
      {"discharge --chem nimh --capacity 2000 --current 400 --volts 1", "does not apply"},
      {"charge --chem nimh --capacity 2000 --current 400 --hours 1 --cutoff 1", "does not apply"},
      {"discharge --chem nimh --capacity 2000 --current 400 --current 500", "given twice"},
      {"discharge --chem nimh --cells 4 --capacity 2000 --current 400 --weak-cell 5",
       "--weak-cell"},
      {"discharge --chem nimh --capacity 2000 --current 400 --weak-soc 0.5", "needs --weak-cell"},
      {"discharge --chem nimh --capacity 2000 --current 1 --step 0.01 --hours 1000",
       "too many rows"},
      {"discharge --chem nimh --capacity 2000 --current 400 stray", "unexpected argument"},
      // One rule for a time out of range, whatever the run.
      {"discharge --chem nimh --capacity 2000 --current 400 --hours -1", HOURS_RANGE},
      {"discharge --chem nimh --capacity 2000 --current 400 --hours 0", HOURS_RANGE},
      {"charge --chem nimh --capacity 2000 --current 400 --hours 0", HOURS_RANGE},
      {"charge --chem nimh --capacity 2000 --current 400 --hours -1", HOURS_RANGE},
      {"cv --chem lead --capacity 7000 --volts 2.4 --limit 700 --hours 1001", HOURS_RANGE},
      {"age --chem nimh --capacity 2000", "--cycles is missing"},
      {"age --chem nimh --capacity 2000 --cycles 0", "cycles must be 1 to 100000"},
      {"age --chem nimh --capacity 2000 --cycles 2.5", "whole number"},
      {"age --chem nimh --capacity 2000 --cycles 10 --depth 0", "depth must be above 0 and at most 1"},
      {"age --chem nimh --capacity 2000 --cycles 10 --depth 1.5", "depth must be above 0 and at most 1"},
      {"age --chem nimh --capacity 2000 --cycles 10 --current 400", "does not apply to age"},
      {"discharge --chem nimh --capacity 2000 --current 400 --cycles 3", "does not apply to discharge"},
      {"discharge --chem nimh --capacity 2000 --current 400 --spread 25", "spread must be 0 to 20 %"},
      {"discharge --chem nimh --capacity 2000 --current 400 --seed -1", "--seed must be a whole number"},
      {"discharge --current 400 --state /no/such.state", "/no/such.state: no such state file"},
      {"age --capacity 2000 --cycles 5 --state /no/such.state", "--chem is missing"},
  };
  for (const auto& c : cases) {
    auto r = parse(c.args);
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << c.args;
    EXPECT_NE(std::get<std::string>(r).find(c.says), std::string::npos)
        << c.args << " -> " << std::get<std::string>(r);
  }
}

TEST(BatteryZelSimTest, AgeAndPacksFromAStateFile) {
  auto a = parse("age --chem nimh-lsd --cells 4 --capacity 1900 --cycles 30 --depth 0.5 --spread 2 --seed 9");
  ASSERT_TRUE(std::holds_alternative<SimCommand>(a)) << std::get<std::string>(a);
  const SimCommand& age = std::get<SimCommand>(a);
  EXPECT_TRUE(age.age);
  EXPECT_EQ(age.cycles, 30);
  EXPECT_DOUBLE_EQ(age.depth, 0.5);
  EXPECT_EQ(age.run.pack.chemistry, Chemistry::nimh_lsd);
  EXPECT_DOUBLE_EQ(age.run.pack.spread, 0.02);
  EXPECT_EQ(age.run.pack.seed, 9u);
  EXPECT_DOUBLE_EQ(age.run.pack.initial_soc, 1.0);

  // A run from a state file takes the pack from it; what it is told must
  // agree with the file.
  const std::string path = ::testing::TempDir() + "zel_sim_test.state";
  PackSpec made;
  made.chemistry = Chemistry::nicd;
  made.cells = 3;
  made.initial_soc = 0.4;
  PackState st = BatteryPack(made).state();
  std::string error;
  ASSERT_TRUE(save_pack_state(path, st, &error)) << error;
  auto d = parse("discharge --current 200 --state " + path);
  ASSERT_TRUE(std::holds_alternative<SimCommand>(d)) << std::get<std::string>(d);
  const PackSpec& from = std::get<SimCommand>(d).run.pack;
  EXPECT_EQ(from.chemistry, Chemistry::nicd);
  EXPECT_EQ(from.cells, 3);
  ASSERT_TRUE(from.state);
  EXPECT_NEAR(BatteryPack(from).soc(), 0.4, 1e-9);
  auto full = parse("discharge --current 200 --soc 1 --state " + path);
  EXPECT_NEAR(BatteryPack(std::get<SimCommand>(full).run.pack).soc(), 1.0, 1e-9);
  for (const char* wrong : {"--chem nimh", "--cells 4", "--capacity 900", "--spread 1"}) {
    auto r = parse(std::string("discharge --current 200 ") + wrong + " --state " + path);
    EXPECT_TRUE(std::holds_alternative<std::string>(r)) << wrong;
  }
  std::remove(path.c_str());
}

TEST(BatteryZelSimTest, RowsPrintInTheCLocale) {
  EXPECT_EQ(csv_row({0, 1.23456, -400, 1, 20}), "0,1.2346,-400.0,1.0000,20.00");
  EXPECT_EQ(csv_row({12.5, 14.4, 2800.04, 0.2, 21.126}), "12.5,14.4000,2800.0,0.2000,21.13");
  EXPECT_EQ(csv_row({0.01, 1, 0, 0, 0}), "0.01,1.0000,0.0,0.0000,0.00");
}

TEST(BatteryZelSimTest, BuiltToolWritesTheRunAsCsv) {
  const char* args =
      "discharge --chem nimh --cells 2 --capacity 2000 --current 2000 --cutoff 1.0 --step 60";
  Output out = run_tool(args, "2>/dev/null");
  ASSERT_EQ(out.status, 0);
  std::istringstream in(out.text);
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, "seconds,volts,mA,soc,celsius");
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);

  // The same rows as the library's run, the last one at the cutoff.
  auto parsed = parse(args);
  RunResult r = run_pack(std::get<SimCommand>(parsed).run);
  ASSERT_EQ(lines.size(), r.rows.size());
  ASSERT_GT(lines.size(), 50u);
  for (size_t i : {size_t{0}, size_t{1}, lines.size() / 2, lines.size() - 1})
    EXPECT_EQ(lines[i], csv_row(r.rows[i])) << i;
  EXPECT_EQ(lines[1].substr(0, 3), "60,");
  EXPECT_NE(lines[0].find(",-2000.0,1.0000,20.00"), std::string::npos) << lines[0];
  double last_volts = std::stod(lines.back().substr(lines.back().find(',') + 1));
  EXPECT_LE(last_volts, 2.0);
}

TEST(BatteryZelSimTest, BuiltToolAgesAPackAndKeepsItsState) {
  const std::string path = ::testing::TempDir() + "zel_sim_built.state";
  std::remove(path.c_str());
  Output out = run_tool("age --chem nicd --capacity 1000 --cycles 20 --depth 0.3 --state " + path, "2>/dev/null");
  ASSERT_EQ(out.status, 0);
  std::istringstream in(out.text);
  std::string header, before, after;
  std::getline(in, header);
  std::getline(in, before);
  std::getline(in, after);
  EXPECT_EQ(header, "cycle,full_cycles,mAh,ohms");
  EXPECT_EQ(before.rfind("0,0.00,", 0), 0u) << before;
  EXPECT_EQ(after.rfind("20,6.", 0), 0u) << after;
  std::string error;
  auto st = load_pack_state(path, &error);
  ASSERT_TRUE(st) << error;
  EXPECT_NEAR(st->cycles, 6, 0.3);
  EXPECT_GT(st->cell[0].memory, 0.8);  // twenty shallow cycles
  // The next ageing goes on from there.
  Output more = run_tool("age --cycles 2 --state " + path, "2>/dev/null");
  ASSERT_EQ(more.status, 0);
  auto st2 = load_pack_state(path, &error);
  ASSERT_TRUE(st2) << error;
  EXPECT_GT(st2->cycles, st->cycles + 1.5);
  EXPECT_LT(st2->cell[0].memory, 0.05);  // two full cycles undid it
  std::remove(path.c_str());
}

TEST(BatteryZelSimTest, BuiltToolReportsBadArgumentsWithStatus2) {
  Output err = run_tool("charge --chem nimh --capacity 2000 --current 200", "2>&1 >/dev/null");
  EXPECT_EQ(err.status, 2);
  EXPECT_EQ(err.text, "zel-sim: --hours is missing\nTry 'zel-sim --help'.\n");
  Output quiet = run_tool("discharge --chem nimh --capacity 0 --current 200", "2>/dev/null");
  EXPECT_EQ(quiet.status, 2);
  EXPECT_EQ(quiet.text, "");
  Output help = run_tool("--help", "2>/dev/null");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.text.rfind("Usage:\n", 0), 0u);
}

}  // namespace
}  // namespace zel::sim
