// Tests of the live screen and the pages: a battery test on the simulated
// unit whose positions are filled in by hand, its TestDisplay, and the
// screen read back by cell.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "battery_run/battery_run.h"
#include "display/live_screen.h"
#include "platform/platform.h"
#include "support/sim_unit_test.h"

namespace zel::test {

class DisplayTest : public SimUnitTest {
 protected:
  void TearDown() override {
    display = nullptr;
    test.reset();
    SimUnitTest::TearDown();
  }

  // A test on the unit with `count` positions; position p uses unit
  // channel p (or `first` for a one-position test). combined pairs
  // position 0 with the other channel.
  BatteryTest& make_test(int count, int first = 0, bool combined = false) {
    test = std::make_unique<BatteryTest>(false);
    EXPECT_EQ(test->ok, 1);
    test->results_name = "/data/tests/pack.ZEL";
    test->chan_count = static_cast<std::int16_t>(count);
    for (int p = 0; p < count; ++p) {
      ActiveChannel& a = test->Active[static_cast<std::size_t>(p)];
      a.profile_owner = std::make_unique<ProfileHolder>(*test->analyzer);
      a.BP = &a.profile_owner->profile;
      a.channel = static_cast<std::int16_t>(count == 1 ? first : p);
      if (combined) a.combined = static_cast<std::int16_t>(1 - a.channel);
      a.bs = std::make_unique<BatteryState>();
      add_cycles(a, 1);
    }
    auto screen = std::make_unique<TestDisplay>();
    display = screen.get();
    test->screen = std::move(screen);
    display->reset();
    display->set_up();
    return *test;
  }

  // `n` cycle records, the first one in progress.
  static void add_cycles(ActiveChannel& a, int n) {
    a.cycles = static_cast<std::uint16_t>(n);
    a.cycle_list.reset();
    std::unique_ptr<CycleRecord>* link = &a.cycle_list;
    for (int i = 1; i <= n; ++i) {
      *link = std::make_unique<CycleRecord>();
      (*link)->number = static_cast<std::int16_t>(i);
      link = &(*link)->next;
    }
    a.cycle_current_ptr = a.cycle_list.get();
  }

  ActiveChannel& pos(int p) { return test->Active[static_cast<std::size_t>(p)]; }

  // CP437 bytes of the screen from (col, row) on.
  static std::string bytes(int col, int screen_row, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(platform().screen.at(col + i, screen_row).ch);
    return s;
  }
  static std::uint8_t attr(int col, int screen_row) { return platform().screen.attr_at(col, screen_row); }

  // The 7 columns of a position's cell on a labelled row.
  std::string cell(int p, Row r) const { return bytes(channel_column(p), display->row(r) + 1, 7); }
  std::uint8_t cell_attr(int p, Row r) const { return attr(channel_column(p), display->row(r) + 1); }
  bool screen_blank() const { return screen_text().find_first_not_of('\n') == std::string::npos; }
  // A body row as text (screen row + 1), trailing blanks dropped.
  std::string body_row(int r) const { return row(r + 1); }

  std::unique_ptr<BatteryTest> test;
  TestDisplay* display = nullptr;
};

}  // namespace zel::test
