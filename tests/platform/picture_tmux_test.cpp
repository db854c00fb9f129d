// A picture on a real terminal (tmux): it takes the text screen's place,
// keys work while it is shown, and the text screen comes back as it was.
// This test program runs itself in tmux, in the demo below.
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "platform/console.h"
#include "platform/exit.h"
#include "platform/image_device.h"
#include "platform/keyboard.h"
#include "platform/picture_display.h"
#include "platform/platform.h"
#include "platform/terminal.h"
#include "platform/terminal_renderer.h"
#include "support/tmux_session.h"

namespace zel {
namespace {

const char* mode_name() {
  auto* r = dynamic_cast<TerminalRenderer*>(platform().renderer.get());
  if (!r) return "none";
  switch (r->picture_mode()) {
    case PictureMode::CELLS: return "cells";
    case PictureMode::SIXEL: return "sixel";
    case PictureMode::KITTY: return "kitty";
  }
  return "?";
}

// Run only by the tmux tests.
TEST(PictureDemo, DISABLED_ShowsAGraphAndComesBack) {
  install_signal_handlers();
  set_final_step([] { stop_terminal(); });
  if (!start_terminal()) {
    std::cerr << "no terminal\n";
    std::exit(10);
  }
  ConsoleStream& c = con();
  c << set_xy(1, 1) << set_colour(14) << "Text screen before the picture" << norm_video;
  c << set_xy(1, 3) << "Press a key for the picture" << std::flush;
  get_key();

  ImageDevice graph(video_mode_for("").shape);
  graph.set_colour(15);
  std::vector<Point> axes = {{48, 30}, {48, 440}, {590, 440}, {590, 30}};
  graph.polyline(axes);
  graph.set_colour(10);
  graph.line(48, 60, 590, 400);
  graph.set_colour(15);
  graph.set_text_justify(HJustify::CENTRE, VJustify::TOP);
  graph.out_text_xy(320, 0, "Discharge curve");
  graph.set_text_justify(HJustify::RIGHT, VJustify::CENTRE);
  graph.out_text_xy(40, 60, "12.8V");
  PictureOnScreen shown(graph);
  Key first = get_key();
  graph.bar(400, 100, 560, 140, 1);
  graph.set_text_justify(HJustify::LEFT, VJustify::TOP);
  graph.out_text_xy(410, 116, "Press 'P' to print");
  shown.refresh();
  Key second = get_key();
  shown.close();

  char text[64];
  std::snprintf(text, sizeof text, "keys %04X %04X mode %s", first, second, mode_name());
  c << set_xy(1, 5) << text << std::flush;
  while (get_key() != key_for_char('q')) {
  }
  exit_program(EXIT_OK);
}

std::string demo_command() {
  return test::shell_quote(test::own_executable()) +
         " --gtest_also_run_disabled_tests --gtest_filter=PictureDemo.DISABLED_ShowsAGraphAndComesBack";
}

std::size_t columns(const std::string& utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

bool has_braille(const std::string& line) { return line.find("\xE2\xA0") != std::string::npos ||
                                                   line.find("\xE2\xA1") != std::string::npos ||
                                                   line.find("\xE2\xA2") != std::string::npos ||
                                                   line.find("\xE2\xA3") != std::string::npos; }

TEST(PictureTmuxTest, BrailleCellsFillTheTerminalAndTheTextScreenComesBack) {
  ZEL_REQUIRE_TMUX();
  test::TmuxSession::Options o;
  o.cols = 100;
  o.rows = 30;
  o.env = {"ZEL_PICTURE=cells"};
  test::TmuxSession s(demo_command(), o);
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(s.wait_for_text("Press a key for the picture")) << s.screen();
  std::vector<std::string> before = s.lines();
  std::string before_colours = s.screen_with_attributes();

  s.send_keys({"a"});
  ASSERT_TRUE(s.wait_for_text("Discharge curve")) << s.screen();
  std::vector<std::string> lines = s.lines();
  EXPECT_NE(lines[0].find("Discharge curve"), std::string::npos) << s.screen();
  EXPECT_NE(lines[3].find("12.8V"), std::string::npos) << s.screen();
  int braille_rows = 0, wide_rows = 0;
  for (const auto& l : lines) {
    braille_rows += has_braille(l);
    // The right axis sits near column 92 of 100: past the text screen's 80.
    wide_rows += has_braille(l) && columns(l) > 85;
  }
  EXPECT_GE(braille_rows, 25) << s.screen();
  EXPECT_GE(wide_rows, 20) << s.screen();
  EXPECT_EQ(s.pane_format("#{cursor_flag}"), "0");

  s.send_keys({"b"});  // more drawing, shown again
  ASSERT_TRUE(s.wait_for_text("Press 'P' to print")) << s.screen();

  s.send_keys({"c"});
  ASSERT_TRUE(s.wait_for_text("keys 3062 2E63 mode cells")) << s.screen();
  std::vector<std::string> after = s.lines();
  for (int r = 0; r < 30; ++r)
    if (r != 4) {
      EXPECT_EQ(after[r], before[r]) << "row " << r + 1;
    }
  std::string colours = s.screen_with_attributes();
  EXPECT_EQ(colours.substr(0, colours.find('\n')), before_colours.substr(0, before_colours.find('\n')));
  s.send_keys({"q"});
  ASSERT_TRUE(s.wait_for_exit()) << s.screen();
  EXPECT_EQ(s.exit_status(), 0);
  EXPECT_TRUE(s.terminal_restored());
}

TEST(PictureTmuxTest, AskingTheTerminalEatsNoKeys) {
  ZEL_REQUIRE_TMUX();
  test::TmuxSession s(demo_command());
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(s.wait_for_text("Press a key for the picture")) << s.screen();
  // The next keys come while the terminal is being asked.
  s.send_keys({"a", "b", "c"});
  ASSERT_TRUE(s.wait_for_text("keys 3062 2E63 mode")) << s.screen();
  EXPECT_NE(s.screen().find("Text screen before the picture"), std::string::npos);
  s.send_keys({"q"});
  ASSERT_TRUE(s.wait_for_exit()) << s.screen();
  EXPECT_EQ(s.exit_status(), 0);
  EXPECT_TRUE(s.terminal_restored());
}

}  // namespace
}  // namespace zel
