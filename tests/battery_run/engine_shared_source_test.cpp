// Two channels on the one charge source: a peak charge ends where the pack
// is full whether or not the other channel charges at the same time. Whole
// quick charges through the real main loop, read against the simulated
// pack's own state.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <vector>

#include "loop_fixture.h"
#include "ui/console_helpers.h"

namespace zel::test {
namespace {

struct PeakEnd {
  std::string exit;       // "pk_exit", "in_exit", ...
  std::uint32_t secs = 0; // of quick charge
  double soc = 0;         // of the pack where it ended
  double mah_in = 0;      // the pack's own count over the quick charge
  double jitter_mv = 0;   // rms second difference of the readings
};

struct SharedCase {
  const char* chemistry;
  int cells;
  double mah;
  unsigned quick;  // mA, or FULL_CHARGE
  int inflection;  // 1: the inflection test may end it too
  unsigned seed;
  // Charge put in, alone against shared, within this fraction; 0: not
  // compared (where the inflection test ends it, that depends on the A/D's
  // flicker alone by several per cent: from 60 % charge over eight seeds,
  // alone, NiMH at 0.5 C put in 805 to 919 mAh and NiCd at 1 C 374 to
  // 401 mAh, as much as alone and shared differ).
  double mah_within;
  double soc = 0.6;  // at the start
};

class SharedSourceTest : public LoopTest, public ::testing::WithParamInterface<SharedCase> {
 protected:
  // A quick charge of channel 1 from 60 % charge, run until it ends (at
  // most 3 h); with `partner`, channel 2 charges an identical pack at the
  // same time with a timed charge of 0.1 C.
  PeakEnd peak_charge(bool partner) {
    const SharedCase& c = GetParam();
    const sim::ChannelSetup p = pack(c.chemistry, c.cells, c.mah, c.soc);
    sim::Scenario s = scenario_of(p, p);
    s.unit.seed = c.seed;
    open_test(s);
    BatteryProfile bp = example("nimhpeak.bap");
    bp.n_cells = static_cast<std::int16_t>(c.cells);
    bp.isource_quick = static_cast<std::uint16_t>(c.quick);
    bp.inflection = static_cast<std::int16_t>(c.inflection);
    if (std::string(c.chemistry) == "nicd") bp.delta_peak_v = 0.010f;
    add_position(0, bp, NEITHER, 1, true);
    if (partner) {
      BatteryProfile other = example("nimh2000.bap");
      other.n_cells = static_cast<std::int16_t>(c.cells);
      other.isource_quick = static_cast<std::uint16_t>(c.mah / 10);
      add_position(1, other, NEITHER, 1, true);
    }
    begin();
    const Micros start = test->start_us;
    std::map<std::uint32_t, std::pair<double, double>> pack_at;  // s: soc, net mAh in
    std::vector<float> volts;
    bool ended = false;
    keys().set_end_time(start + 4 * 3600 * MICROS_PER_SECOND);
    model().on_second([&](Micros at) {
      const std::uint32_t t = static_cast<std::uint32_t>((at - start) / MICROS_PER_SECOND);
      const auto& r = model().channel(0);
      pack_at[t] = {model().terminals(0).state_of_charge(), r.charged_mah - r.discharged_mah};
      const ActiveChannel& A = test->Active[0];
      if (A.state == STATE_QUICK) {
        float v = A.voltage_ring[static_cast<std::size_t>((A.ring_index + VOLTAGE_RING_SIZE - 1) %
                                                          VOLTAGE_RING_SIZE)];
        if (v > 0) volts.push_back(v);
      }
      if (!ended && (A.state > STATE_QUICK || t > 3 * 3600)) {
        ended = true;
        keys().add(keys::ESC, at + MICROS_PER_SECOND);
        keys().add(keys::ESC, at + 2 * MICROS_PER_SECOND);
      }
    });
    EXPECT_EQ(run_loop(""), 0);
    model().on_second({});
    finish();
    clear_screen(ClearMode::DropPause);

    PeakEnd e;
    std::uint32_t t0 = 0, t1 = 0;
    for (const auto& r : records("*charge_quick    1 0 ")) t0 = static_cast<std::uint32_t>(std::stoul(r.substr(21)));
    for (const auto& r : records("*charge_quick    0 0 ")) {
      std::istringstream in(r.substr(21));
      in >> t1 >> e.exit;
    }
    auto at = [&](std::uint32_t t) {
      auto it = pack_at.lower_bound(t);
      if (it == pack_at.end()) --it;
      return it->second;
    };
    e.secs = t1 - t0;
    e.soc = at(t1).first;
    e.mah_in = at(t1).second - at(t0).second;
    double sum = 0;
    for (std::size_t i = 2; i < volts.size(); ++i) {
      double d = volts[i] - 2.0 * volts[i - 1] + volts[i - 2];
      sum += d * d;
    }
    if (volts.size() > 2) e.jitter_mv = 1000 * std::sqrt(sum / static_cast<double>(volts.size() - 2));
    test.reset();
    return e;
  }
};

TEST_P(SharedSourceTest, APeakChargeEndsWhereThePackIsFull) {
  const SharedCase& c = GetParam();
  const PeakEnd alone = peak_charge(false);
  const PeakEnd shared = peak_charge(true);
  auto said = [](const PeakEnd& e) {
    std::ostringstream s;
    s << e.exit << " after " << e.secs << " s at " << e.soc << ", " << e.mah_in << " mAh in, readings' jitter "
      << e.jitter_mv << " mV";
    return s.str();
  };
  RecordProperty("alone", said(alone));
  RecordProperty("shared", said(shared));
  SCOPED_TRACE("alone: " + said(alone) + "; shared: " + said(shared));
  ASSERT_TRUE(alone.exit == "pk_exit" || alone.exit == "in_exit");
  ASSERT_TRUE(shared.exit == "pk_exit" || shared.exit == "in_exit");
  EXPECT_GE(alone.soc, 0.94);
  EXPECT_NEAR(shared.soc, alone.soc, 0.03);
  if (c.mah_within > 0) {
    EXPECT_NEAR(shared.mah_in, alone.mah_in, c.mah_within * alone.mah_in);
  }
}

// A full-on charge gets less while the other channel charges: in the other
// channel's ticks the two share the source. At the lower rate a nickel pack
// takes a few per cent more before its voltage turns, so the charge put in
// differs by more than the state of charge where it ends. A NiCd pack's
// voltage has its steepest rise a few minutes before its peak, at about
// 93-96 % charge: the inflection test ends its charge there, before the
// peak, as it is meant to.
INSTANTIATE_TEST_SUITE_P(
    Packs, SharedSourceTest,
    ::testing::Values(SharedCase{"nimh", 6, 2000, FULL_CHARGE, 0, 1, 0.05},
                      SharedCase{"nimh", 6, 2000, 1000, 1, 2, 0},
                      SharedCase{"nimh", 6, 1200, FULL_CHARGE, 0, 3, 0.03},
                      SharedCase{"nicd", 4, 1000, 500, 0, 4, 0.03},
                      SharedCase{"nicd", 4, 1000, 1000, 1, 5, 0},
                      SharedCase{"nicd", 4, 1200, FULL_CHARGE, 0, 6, 0.03}),
    [](const auto& info) {
      const SharedCase& c = info.param;
      return std::string(c.chemistry) + std::to_string(c.cells) + "x" + std::to_string(static_cast<int>(c.mah)) +
             (c.quick == FULL_CHARGE ? "FullOn" : "At" + std::to_string(c.quick)) +
             (c.inflection ? "Inflection" : "DeltaPeak");
    });

}  // namespace
}  // namespace zel::test
