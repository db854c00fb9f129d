// The history chart, the screen saver and the page entry.
#include <gtest/gtest.h>

#include "display/history_chart.h"
#include "display_fixture.h"
#include "ui/console_helpers.h"

namespace zel::test {
namespace {

constexpr char BLANK = ' ';
constexpr char LEFT = static_cast<char>(221);
constexpr char RIGHT = static_cast<char>(222);
constexpr char FULL = static_cast<char>(219);

class HistoryTest : public DisplayTest {
 protected:
  // Samples as the main loop takes them: one sampling call per reading
  // line, a stored sample on every second one.
  void take_samples(BatteryTest& t, int stored, float first_volts, std::uint32_t first_time) {
    for (int i = 0; i < stored; ++i) {
      for (int p = 0; p < t.chan_count; ++p) pos(p).voltage = first_volts + 0.01f * static_cast<float>(i) + static_cast<float>(p);
      t.elapsed = first_time + 60u * static_cast<std::uint32_t>(i);
      display->sample_history(t);
      display->sample_history(t);
    }
  }
};

TEST_F(HistoryTest, MarkerGlyphsByTheFifthOfAColumn) {
  ConsoleStream body;
  body.window(1, 2, 80, 23);
  body << set_attr(0x17);
  struct Case {
    float v;
    int first;           // the first column written
    std::string glyphs;  // from there on
  };
  // 47 columns from 32 to 78, one volt each.
  const Case cases[] = {
      {0.0f, 32, {LEFT, BLANK}},
      {-5.0f, 32, {LEFT, BLANK}},  // below the scale: at its start
      {10.0f, 41, {RIGHT, LEFT, BLANK}},
      {10.3f, 41, {BLANK, LEFT, BLANK}},
      {10.5f, 41, {BLANK, FULL, BLANK}},
      {10.7f, 41, {BLANK, RIGHT, BLANK}},
      {10.9f, 41, {BLANK, RIGHT, LEFT}},
      // The top of the scale and above it stay on the bar, off the border.
      {47.0f, 77, {BLANK, RIGHT}},
      {100.0f, 77, {BLANK, RIGHT}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    platform().screen.clear();
    draw_marker(body, 5, c.v, 0.0f, 47.0f, 32, 78, 14);
    const int n = static_cast<int>(c.glyphs.size());
    EXPECT_EQ(bytes(c.first, 6, n), c.glyphs);
    EXPECT_EQ(bytes(1, 6, c.first - 1), std::string(static_cast<std::size_t>(c.first - 1), ' '));
    EXPECT_EQ(bytes(c.first + n, 6, 81 - c.first - n), std::string(static_cast<std::size_t>(81 - c.first - n), ' '));
    EXPECT_EQ(attr(c.first + n - 1, 6), 0x1E);  // yellow on blue
  }
  platform().screen.clear();
  draw_marker(body, 5, NO_READING, 0.0f, 47.0f, 32, 78, 14);
  draw_marker(body, 5, 3.0f, 5.0f, 5.0f, 32, 78, 14);  // no scale
  EXPECT_EQ(row(6), "");
}

TEST_F(HistoryTest, RingOfTwentySampledOnEverySecondCall) {
  BatteryTest& t = make_test(1);
  pos(0).voltage = 12.0f;
  t.elapsed = 10;
  display->sample_history(t);  // the first call stores
  EXPECT_EQ(display->chart().count(), 1);
  display->sample_history(t);
  EXPECT_EQ(display->chart().count(), 1);
  display->sample_history(t);
  EXPECT_EQ(display->chart().count(), 2);

  // 21 samples: the oldest is gone.
  display->reset();
  take_samples(t, 21, 12.0f, 0);
  EXPECT_EQ(display->chart().count(), HISTORY_SIZE);
  display->put_screen(t, SCREEN_HISTORY);
  EXPECT_EQ(bytes(1, 2, 7), "\xDA  Time");
  EXPECT_EQ(platform().screen.at(8, 2).ch, 196);
  EXPECT_EQ(platform().screen.at(15, 2).ch, 194);
  EXPECT_EQ(bytes(16, 2, 4), " ch1");
  EXPECT_EQ(attr(17, 2), 0x1E);
  // Newest first: the 21st sample (20 minutes) on row 2, the 2nd (1 minute)
  // on row 21.
  EXPECT_EQ(bytes(2, 3, 11), "    20m 00s");
  EXPECT_EQ(bytes(16, 3, 7), "12.200V");
  EXPECT_EQ(bytes(2, 22, 11), "    01m 00s");
  EXPECT_EQ(bytes(16, 22, 7), "12.010V");
  EXPECT_EQ(platform().screen.at(1, 23).ch, 192);  // the bottom line stays
}

TEST_F(HistoryTest, FewerSamplesShowOnlyTheirRows) {
  BatteryTest& t = make_test(2);
  pos(0).n_cells = 5;
  pos(0).cutoff = 1.0f;
  take_samples(t, 3, 6.0f, 3600);
  display->put_screen(t, SCREEN_HISTORY);
  EXPECT_EQ(bytes(2, 3, 11), "01h 02m 00s");
  EXPECT_EQ(bytes(16, 3, 7), " 6.020V");
  EXPECT_EQ(bytes(24, 3, 7), " 7.020V");
  EXPECT_EQ(bytes(2, 5, 11), "01h 00m 00s");
  EXPECT_EQ(bytes(2, 6, 11), std::string(11, ' '));
  // Both channels have their heading colour and a marker in the bar.
  EXPECT_EQ(bytes(24, 2, 4), " ch2");
  EXPECT_EQ(attr(25, 2), 0x15);
  int markers = 0;
  for (int col = 32; col <= 78; ++col) {
    std::uint8_t ch = platform().screen.at(col, 3).ch;
    if (ch == 219 || ch == 221 || ch == 222) ++markers;
  }
  EXPECT_GE(markers, 2);
  EXPECT_EQ(platform().screen.at(79, 3).ch, 179);
}

TEST_F(HistoryTest, BoundsFromCutoffSamplesAndPeak) {
  BatteryTest& t = make_test(1);
  ActiveChannel& a = pos(0);
  a.n_cells = 10;
  a.cutoff = 1.0f;
  take_samples(t, 2, 12.5f, 0);  // 12.50 and 12.51
  a.voltage = 12.0f;
  display->put_screen(t, SCREEN_HISTORY);
  EXPECT_FLOAT_EQ(display->chart().lower(0), 9.0f);  // 10 V of cutoff, less 0.2, whole volts
  EXPECT_FLOAT_EQ(display->chart().upper(0), 13.2f);
  a.peak_voltage = 14.0f;
  display->put_screen(t, SCREEN_HISTORY);
  EXPECT_FLOAT_EQ(display->chart().upper(0), 15.4f);

  // Nothing to go by: the smallest scale.
  a.n_cells = 0;
  a.voltage = 0;
  a.peak_voltage = -2.0f;
  display->reset();
  display->put_screen(t, SCREEN_HISTORY);
  EXPECT_FLOAT_EQ(display->chart().lower(0), 0.0f);
  EXPECT_FLOAT_EQ(display->chart().upper(0), 0.1f);
}

TEST_F(HistoryTest, NewestRowAndTheRedrawOutsideTheBounds) {
  BatteryTest& t = make_test(1);
  take_samples(t, 2, 12.0f, 0);
  pos(0).voltage = 12.0f;
  display->put_screen(t, SCREEN_HISTORY);
  const float hi = display->chart().upper(0);
  // A mark the chart does not draw tells whether it was redrawn.
  platform().screen.put(40, 15, 'X', 0x17);

  t.elapsed = 3725;
  pos(0).voltage = 12.5f;
  display->update_history(t);
  EXPECT_EQ(bytes(2, 3, 11), "01h 02m 05s");
  EXPECT_EQ(bytes(16, 3, 7), "12.500V");
  EXPECT_EQ(platform().screen.at(40, 15).ch, 'X');
  EXPECT_FLOAT_EQ(display->chart().upper(0), hi);

  // A failed reading is no reason to redraw.
  pos(0).voltage = NO_READING;
  display->update_history(t);
  EXPECT_EQ(platform().screen.at(40, 15).ch, 'X');

  pos(0).voltage = hi + 1.0f;
  display->update_history(t);
  EXPECT_EQ(platform().screen.at(40, 15).ch, ' ');
  EXPECT_GT(display->chart().upper(0), hi + 1.0f);

  // Off the history screen the newest row is not drawn.
  display->put_screen(t, SCREEN_MAIN);
  std::string before = screen_text();
  pos(0).voltage = 100.0f;
  display->update_history(t);
  EXPECT_EQ(screen_text(), before);
}

TEST_F(HistoryTest, SamplingScrollsTheShownChart) {
  BatteryTest& t = make_test(1);
  take_samples(t, 2, 12.0f, 0);
  display->put_screen(t, SCREEN_HISTORY);
  const std::string newest = bytes(1, 3, 79), older = bytes(1, 4, 79);
  pos(0).voltage = 12.3f;
  t.elapsed = 600;
  display->sample_history(t);
  EXPECT_EQ(bytes(1, 4, 79), newest);
  EXPECT_EQ(bytes(1, 5, 79), older);
  // The new top row has its frame again and waits for the newest values.
  EXPECT_EQ(body_row(2), "│             │       │" + std::string(55, ' ') + "│");
  display->update_history(t);
  EXPECT_EQ(bytes(2, 3, 11), "    10m 00s");
  EXPECT_EQ(display->chart().count(), 3);

  // The next call stores nothing and scrolls nothing.
  const std::string shown = screen_text();
  display->sample_history(t);
  EXPECT_EQ(screen_text(), shown);
  EXPECT_EQ(display->chart().count(), 3);
}

class SaverTest : public DisplayTest {};

TEST_F(SaverTest, LineWrapsAboveTheHelpLineOrTheMessage) {
  BatteryTest& t = make_test(2);
  display->put_screen(t, SCREEN_MAIN);
  pos(0).voltage = 12.345f;
  pos(0).cap_state = 1234.5;
  pos(1).voltage = 1.2f;
  pos(1).cap_state = 12;
  t.elapsed = 65;
  t.start_screen_saver();
  EXPECT_EQ(display->screen_code(), SCREEN_MAIN | SCREEN_BLANK_FLAG);
  EXPECT_TRUE(screen_blank()) << screen_text();
  t.step_screen_saver();
  EXPECT_EQ(display->saver().row(), 2);
  EXPECT_EQ(row(2), "Time: 01m 05s chan 1: 12.35V, 1235mAh chan 2: 1.20V, 12mAh");
  EXPECT_EQ(attr(1, 2), 0x01);
  EXPECT_EQ(attr(15, 2), 0x02);
  EXPECT_EQ(attr(39, 2), 0x03);
  for (int r = 3; r <= 24; ++r) t.step_screen_saver();
  EXPECT_EQ(display->saver().row(), 24);
  EXPECT_EQ(row(23), "");
  t.step_screen_saver();
  EXPECT_EQ(display->saver().row(), 1);
  EXPECT_EQ(row(24), "");
  EXPECT_EQ(row(1).substr(0, 6), "Time: ");

  // With a message showing the line keeps off the message line.
  for (int r = 2; r <= 22; ++r) t.step_screen_saver();
  t.show_message("Turning fan on.", 1, 60);
  t.step_screen_saver();
  EXPECT_EQ(display->saver().row(), 1);
  EXPECT_EQ(row(24), "Turning fan on.");
  EXPECT_EQ(row(23), "");
}

TEST_F(SaverTest, StartsAfterTheIdleMinutes) {
  BatteryTest& t = make_test(1);
  settings->screen_saver = 2;
  display->put_screen(t, SCREEN_MAIN);
  for (int s = 0; s < 120; ++s) t.step_screen_saver();
  EXPECT_EQ(t.idle_count, 120u);
  EXPECT_EQ(display->screen_code(), SCREEN_MAIN);
  t.step_screen_saver();
  EXPECT_EQ(display->screen_code(), SCREEN_MAIN | SCREEN_BLANK_FLAG);
  EXPECT_EQ(display->saver().row(), 1);
  // While it runs the idle time is not counted.
  t.step_screen_saver();
  EXPECT_EQ(t.idle_count, 121u);

  settings->screen_saver = 0;
  t.idle_count = 0;
  display->put_screen(t, SCREEN_MAIN);
  for (int s = 0; s < 1000; ++s) t.step_screen_saver();
  EXPECT_EQ(t.idle_count, 0u);
  EXPECT_EQ(display->screen_code(), SCREEN_MAIN);
}

TEST_F(SaverTest, PageEntryNeverWaits) {
  BatteryTest& t = make_test(1);
  display->put_screen(t, SCREEN_HISTORY);
  t.show_message("Channel 1 finished discharging.", 1, 60);
  hit_any_key(PauseMode::Arm);
  // With no key to read, a wait would end the test with KeysRanOut.
  t.enter_page(Cover::Page);
  EXPECT_EQ(display->screen_code(), SCREEN_HISTORY | SCREEN_PAGE_FLAG);
  EXPECT_EQ(t.msg_priority, 0);
  EXPECT_EQ(t.msg_timeout, 0);
  EXPECT_TRUE(screen_blank()) << screen_text();
  t.enter_page(Cover::Saver);
  EXPECT_EQ(display->screen_code(), SCREEN_HISTORY | SCREEN_BLANK_FLAG);
  con() << "page";
  EXPECT_EQ(row(1), "page");
}

TEST_F(SaverTest, APageOfTheSetUpServesTheWaitingMessage) {
  BatteryTest& t = make_test(1);
  con() << "High charge current being used in battery profile on:\n";
  hit_any_key(PauseMode::Arm);
  type("x @+1s");
  t.show_additional_info();
  EXPECT_FALSE(pending_pause());
  EXPECT_EQ(keys().keys_left(), 0u);
  EXPECT_EQ(display->screen_code(), SCREEN_PAGE_FLAG);
  EXPECT_EQ(row(2), "Channel 1:");
}

}  // namespace
}  // namespace zel::test
