#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/console.h"
#include "platform/files.h"
#include "settings/settings.h"
#include "shell/command_line.h"
#include "shell/main_menu.h"
#include "shell/program_state.h"
#include "ui/manipulators.h"
#include "shell/run_program.h"
#include "support/program_run.h"
#include "support/test_platform.h"

namespace zel {
namespace {

constexpr int RAN_OUT = test::KEYS_RAN_OUT_STATUS;

class ProgramTest : public test::ProgramRunTest {
 protected:
  // Runs the whole program in-process; the exit status, or RAN_OUT when it
  // was still waiting for a key at the end of the script.
  int run(std::vector<std::string> args, const std::string& script) {
    type(script);
    return test::run_whole_program(std::move(args));
  }
  static void write(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
  }
};

TEST_F(ProgramTest, BannerBoxAndCountdown) {
  Settings bw;
  bw.colour = 0;  // the title is green all the same
  settings = &bw;
  set_colour_mode(false);
  Micros t0 = now_us();
  startup_banner();
  EXPECT_GE(now_us() - t0, 1'200'000);
  const std::string bar(51, ' ');
  const std::string expected[] = {
      "    ╔═══════════════════════════════════════════════════╗",
      "    ║                                                   ║",
      "    ║                   Zelotron III                    ║",
      "    ║                 Veltrix Software                  ║",
      "    ║   (c) Copyright 1994-2026, all rights reserved    ║",
      "    ║              by Veltrix Battery Lab               ║",
      "    ║                   Version 4.05                    ║",
      "    ║                                                   ║",
      "    ╚═══════════════════════════════════════════════════╝",
  };
  for (int i = 0; i < 9; ++i) EXPECT_EQ(row(5 + i), expected[i]) << i;
  EXPECT_EQ(row(18), "Initializing 123");
  EXPECT_EQ(platform().screen.cursor_col(), 17);
  EXPECT_EQ(platform().screen.attr_at(25, 7), 10);
  EXPECT_EQ(platform().screen.attr_at(24, 7), NORMAL_ATTR);
  EXPECT_EQ(platform().screen.attr_at(25, 8), NORMAL_ATTR);
}

TEST_F(ProgramTest, TheMenu) {
  EXPECT_EQ(run({}, "@+1s"), RAN_OUT);
  EXPECT_EQ(row(1), std::string(19, ' ') + "Zelotron III");
  EXPECT_EQ(row(2), std::string(20, ' ') + "Zelotron III");
  EXPECT_EQ(row(3), std::string(21, ' ') + "     VEREVI Veltrix Software 4.05");
  EXPECT_EQ(platform().screen.attr_at(20, 1), 9);
  EXPECT_EQ(platform().screen.attr_at(21, 2), 12);
  const char* lines[] = {"Battery Test (battery discharge then charge)",
                         "Just Charge (battery charge only)",
                         "Graph the Discharge Curve",
                         "Voltmeter",
                         "Help",
                         "Create or Change a Battery Profile",
                         "Information about your ZEL",
                         "Setup"};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(row(6 + i), std::string("   ") + lines[i]);
    EXPECT_EQ(platform().screen.attr_at(4, 6 + i), NORMAL_ATTR | 0x08);
  }
  EXPECT_EQ(row(14), "");
  EXPECT_EQ(row(15), "'Esc' quits");
  EXPECT_EQ(row(18), "Enter your selection:");
  EXPECT_EQ(platform().screen.cursor_col(), 23);
}

TEST_F(ProgramTest, HelpScreenThenEscEndsWithStatusZero) {
  EXPECT_EQ(run({}, "h @+1s"), RAN_OUT);  // the help page waits for its key
  EXPECT_EQ(row(2), "   * * *  Z E L I I I * * *");
  EXPECT_EQ(row(3), " Zelotron, by");
  EXPECT_EQ(row(4), "  Veltrix Battery Lab");
  EXPECT_EQ(row(6), "     Choose an action by its highlighted letter.");
  EXPECT_NE(screen_text().find("<hit any key to continue>"), std::string::npos);
  EXPECT_EQ(platform().screen.attr_at(4, 2), 9);

  EXPECT_EQ(run({}, "H @+1s x @+1s <Esc>"), EXIT_OK);
  EXPECT_EQ(screen_text(), std::string(25, '\n'));
  EXPECT_EQ(settings, nullptr);
}

TEST_F(ProgramTest, OtherKeysRedrawTheMenu) {
  // Unit actions whose port selection was left, and keys of no action,
  // draw the menu again.
  EXPECT_EQ(run({}, "b @+1s <Esc> @+1s z @+1s <F1> @+1s <Esc>"), EXIT_OK);
  EXPECT_EQ(keys().keys_left(), 0u);
}

TEST_F(ProgramTest, AnInvalidSettingsFileEndsWithStatusOne) {
  write("ZEL.INI", "PeriodState=0\n");
  std::string kept;
  set_final_step([&kept] { kept = kept_messages(); });
  EXPECT_EQ(run({}, ""), EXIT_FATAL);
  std::string text = screen_text();
  EXPECT_NE(text.find("Initializing 123Invalid \"PeriodState\" line in ZEL.INI\n"
                      "Fix or Delete ZEL.INI and start again.\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(standard_error_copy(), "Fix or Delete ZEL.INI and start again.");
  EXPECT_NE(kept.find("Fix or Delete ZEL.INI and start again.\n"), std::string::npos);
  EXPECT_NE(kept.find("Invalid \"PeriodState\" line in ZEL.INI\n"), std::string::npos);
}

TEST_F(ProgramTest, TheSettingsFileOfTheProgramDirectoryCounts) {
  write("prog/ZEL.INI", "ShutChargerOffDuringAD=3\n");
  EXPECT_EQ(run({}, ""), EXIT_FATAL);
  write("ZEL.INI", "port=2\n");  // the current directory's comes first
  EXPECT_EQ(run({}, "<Esc>"), EXIT_OK);
}

TEST_F(ProgramTest, AResultsFileWordStartsTheGraph) {
  struct Case {
    const char* word;
    const char* graph_path;
    bool auto_graph;
  } cases[] = {
      {"TEST1", "TEST1", true},
      {"TEST1.ZEL", "TEST1", true},
      {"runs/june.2/TEST1.ZEL", "runs/june.2/TEST1", true},
      {"TEST*.ZEL", "", false},
      {"TEST?", "", false},
      {"runs/", "", false},
      {".ZEL", "", false},
  };
  for (const auto& c : cases) {
    ProgramState state;
    take_results_file(c.word, state);
    EXPECT_EQ(state.graph_path, c.graph_path) << c.word;
    EXPECT_EQ(state.auto_graph, c.auto_graph) << c.word;
  }
  // The first menu pass takes the flag; the graph path stays for the run.
  Settings s;
  settings = &s;
  ProgramState state{"TEST1", true};
  type("<Esc> <Esc>");  // the graph's file prompt, then the menu
  main_menu(state);
  EXPECT_FALSE(state.auto_graph);
  EXPECT_EQ(state.graph_path, "TEST1");
  settings = nullptr;
  // The graph asks for the file at once (Esc leaves it), then the menu.
  EXPECT_EQ(run({"TEST1.ZEL"}, "<Esc>"), RAN_OUT);
  EXPECT_EQ(run({"TEST1.ZEL"}, "<Esc> <Esc>"), EXIT_OK);
  EXPECT_EQ(run({"x*.zel"}, "<Esc>"), EXIT_OK);
}

TEST_F(ProgramTest, CommandLineErrorsEndWithStatusTwo) {
  write("bad.keys", "a\n<Nope>\n");
  write("bad.scenario", "[unit]\nfan = yes\nad_bits = 9\n");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--bogus"}, "zel: unknown option '--bogus'\n"},
      {{"--keys"}, "zel: option '--keys' needs FILE\n"},
      {{"--keys", "missing.keys"}, "zel: cannot read the key script missing.keys: No such file or directory\n"},
      {{"--keys", "bad.keys"}, "zel: bad.keys: line 2: unknown key <Nope>\n"},
      {{"--keys="}, "zel: --keys needs a file name\n"},
      {{"--keys", "."}, "zel: cannot read the key script .: Is a directory\n"},
      {{"--scenario="}, "zel: --scenario needs a file name\n"},
      {{"--dump-screen", ""}, "zel: --dump-screen needs a file name\n"},
      {{"-"}, "zel: '-' is not a results file; name a file (./- for one called '-')\n"},
      {{"--", "-"}, "zel: '-' is not a results file; name a file (./- for one called '-')\n"},
      {{"--help=yes"}, "zel: option '--help' takes no value\n"},
      {{"one", "two"}, "zel: only one results file can be named ('two')\n"},
      {{"--scenario", "bad.scenario"}, "zel: scenario bad.scenario:3: ad_bits must be 8 or 10\n"},
      {{"--scenario", "nowhere"}, "zel: scenario nowhere: cannot be read, and it is no built-in scenario\n"},
      {{"--speed", "max", "--device", "/dev/ttyUSB0"},
       "zel: --speed runs the simulated clock, which the real unit /dev/ttyUSB0 cannot follow; use --device sim\n"},
      {{"--device="}, "zel: --device needs 'sim' or a device path\n"},
  };
  for (const auto& c : cases) {
    standard_error_copy().clear();
    EXPECT_EQ(run(c.args, ""), EXIT_USAGE) << c.args[0];
    EXPECT_EQ(standard_error_copy().rfind(c.message, 0), 0u) << standard_error_copy();
  }
}

TEST_F(ProgramTest, TheSpeedStaysWhereTheClockIsExact) {
  const char* refused = "zel: --speed needs 'max' or a number from 0.001 to 1000000, not '";
  for (const char* speed : {"0", "fast", "0.0009", "1000001", "1e18", "1e300", "1e-300", "-1",
                            "inf", "nan", "2x"}) {
    standard_error_copy().clear();
    EXPECT_EQ(run({"--speed", speed}, ""), EXIT_USAGE) << speed;
    EXPECT_EQ(standard_error_copy().rfind(std::string(refused) + speed + "'\n", 0), 0u)
        << standard_error_copy();
  }
  for (const char* speed : {"0.001", "1", "2.5", "1e6", "max"}) {
    CommandLine cl;
    EXPECT_EQ(parse_command_line({"--speed", speed}, cl), "") << speed;
  }
}

TEST_F(ProgramTest, HelpAndVersion) {
  EXPECT_EQ(run({"--version"}, ""), EXIT_OK);
  EXPECT_EQ(row(1), "zel " ZEL_VERSION);
  platform().screen.clear();
  con().buf().reset();
  EXPECT_EQ(run({"-h"}, ""), EXIT_OK);
  // The help is longer than the screen: its last lines show.
  std::string text = screen_text();
  for (const char* option : {"--trend", "--help", "--version"})
    EXPECT_NE(text.find(option), std::string::npos) << option;
  for (const char* option : {"--keys FILE", "--speed N|max", "--dump-screen FILE"})
    EXPECT_NE(usage_text().find(option), std::string::npos) << option;
}

TEST_F(ProgramTest, TheOptionsParse) {
  CommandLine cl;
  EXPECT_EQ(parse_command_line({"--speed=2.5", "--keys", "k", "--dump-screen=d", "--", "--odd"}, cl), "");
  EXPECT_EQ(cl.speed, 2.5);
  EXPECT_EQ(cl.keys_file, "k");
  EXPECT_EQ(cl.dump_screen, "d");
  EXPECT_EQ(cl.results_file, "--odd");
  CommandLine fast;
  EXPECT_EQ(parse_command_line({"--speed", "max", "./-"}, fast), "");
  EXPECT_EQ(fast.speed, 0.0);
  EXPECT_EQ(fast.results_file, "./-");
}

TEST_F(ProgramTest, TheLastScreenIsDumpedOnTheWayOut) {
  write("ZEL.INI", "ShutChargerOffDuringAD=7\n");
  EXPECT_EQ(run({"--dump-screen", "screen.txt"}, ""), EXIT_FATAL);
  std::ifstream in("screen.txt");
  std::stringstream dump;
  dump << in.rdbuf();
  EXPECT_EQ(dump.str(), screen_text());
  EXPECT_NE(dump.str().find("Fix or Delete ZEL.INI"), std::string::npos);
}

// After Esc in the main menu the dump is the menu the user left, not the
// blank page of the final clear.
TEST_F(ProgramTest, ANormalEndDumpsTheScreenBeforeTheFinalClear) {
  EXPECT_EQ(run({"--dump-screen", "screen.txt"}, "@+1s <Esc>"), EXIT_OK);
  std::ifstream in("screen.txt");
  std::stringstream dump;
  dump << in.rdbuf();
  EXPECT_NE(dump.str().find("Enter your selection:"), std::string::npos) << dump.str();
  EXPECT_EQ(screen_text().find("Enter your selection:"), std::string::npos);  // cleared
}

TEST_F(ProgramTest, UnitActionsNeedAPort) {
  Settings s;
  settings = &s;
  type("<Esc>");
  EXPECT_EQ(check_port_setting(), -1);  // the selection was left
  EXPECT_FALSE(file_exists("ZEL.INI"));
  type("3");
  EXPECT_EQ(check_port_setting(), 0);
  EXPECT_EQ(s.port, 3);
  EXPECT_TRUE(file_exists("ZEL.INI"));  // the choice is saved
  EXPECT_EQ(check_port_setting(), 0);   // and not asked again
  Settings dev;
  dev.device = "sim";
  settings = &dev;
  EXPECT_EQ(check_port_setting(), 0);
}

}  // namespace
}  // namespace zel
