// The charge of a phase from its reading lines, as far as the file tells
// the current.
#include "analysis/phase_capacity.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

TEST(PhaseCapacityTest, TheCurrentTheFileTells) {
  ChannelColumns cc;  // volts first, 500 mA constant current
  cc.volts = 1;
  cc.cc_load = 500;
  ChannelColumns resistive = cc;  // 2 ohms, no constant current
  resistive.cc_load = 0;
  resistive.r_load = 2;
  ChannelColumns both = cc;
  both.r_load = 2;
  ChannelColumns column = cc;  // the test's current column, third token
  column.current = 3;
  ChannelColumns none;
  none.volts = 1;
  struct Case {
    const char* what;
    ChannelColumns columns;
    Phase phase;
    bool known;
    double mah;
  } cases[] = {
      // Readings at 40 s (4 V over 30 s since the start at 10 s) and 100 s
      // (a failed reading: its 60 s count for nothing).
      {"constant current", cc, Phase::Discharge, true, 500.0 * 30 / 3600},
      {"resistive", resistive, Phase::Discharge, true, 2000.0 * 30 / 3600},
      {"both", both, Phase::Discharge, true, 2500.0 * 30 / 3600},
      {"current column", column, Phase::Discharge, true, 250.0 * 30 / 3600},
      {"charged, told by the column", column, Phase::Quick, true, 250.0 * 30 / 3600},
      {"charged, not told", cc, Phase::Quick, false, 0},
      {"no load in the header", none, Phase::Discharge, false, 0},
      {"recovery", cc, Phase::Recovery, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PhaseCapacity p;
    p.start(c.columns, c.phase, 10);
    p.reading(c.columns, "40 4.000 20.0 -250.0 ", 40);
    p.reading(c.columns, "100 -1.000 20.0 -250.0 ", 100);
    EXPECT_EQ(p.known(), c.known);
    EXPECT_NEAR(p.mah(), c.mah, 1e-9);
    EXPECT_DOUBLE_EQ(p.mean_volts(), 4.0);
    EXPECT_FLOAT_EQ(p.last_volts(), 4.0f);
  }
}

}  // namespace
}  // namespace zel
