#include <gtest/gtest.h>

#include <chrono>
#include <deque>

#include "link/control_word.h"
#include "link/high_level_interface.h"
#include "link/line_protocol.h"
#include "platform/exit.h"
#include "sim/simulated_unit.h"
#include "support/test_platform.h"

namespace zel {
namespace {

// Counts what reaches the port, to see which primitives touch it.
class CountingPort : public LinePort {
 public:
  explicit CountingPort(sim::SimulatedUnit* unit) : unit_(unit) {}
  void set_dtr(bool a) override { ++dtr, unit_->set_dtr(a); }
  void set_rts(bool a) override { ++rts, unit_->set_rts(a); }
  void set_break(bool on) override { ++brk, unit_->set_break(on); }
  ModemStatus read_status() override { return unit_->read_status(); }
  bool present() override { return true; }
  bool take_line_delay(std::chrono::nanoseconds length) override {
    bool taken = unit_->take_line_delay(length);
    taken_delays += taken ? 1 : 0;
    return taken;
  }
  int dtr = 0, rts = 0, brk = 0, taken_delays = 0;

 private:
  sim::SimulatedUnit* unit_;
};

class LineProtocolTest : public test::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    reset_line_protocol();
    unit_ = new sim::SimulatedUnit(10);
    owned_.reset(unit_);
    set_line_port_opener([this](const std::string& device, std::string*) -> std::unique_ptr<LinePort> {
      if (device != "sim") return nullptr;
      auto p = std::make_unique<CountingPort>(unit_);
      port_ = p.get();
      return p;
    });
    set_device_override("sim");
  }
  void TearDown() override {
    reset_line_protocol();
    set_line_port_opener({});
    PlatformTest::TearDown();
  }
  std::vector<std::uint16_t> words() { return unit_->words(); }

  sim::SimulatedUnit* unit_ = nullptr;
  std::unique_ptr<sim::SimulatedUnit> owned_;
  CountingPort* port_ = nullptr;
};

TEST_F(LineProtocolTest, SelectingThePortCalibratesOnce) {
  set_device_override("");
  std::string messages;
  EXPECT_EQ(select_port(PortRequest{}, &messages), 0);  // nothing chosen yet
  set_device_override("sim");
  EXPECT_NE(select_port(PortRequest{}, &messages), 0);
  EXPECT_EQ(messages, "Setting up serial port....\n");
  messages.clear();
  EXPECT_NE(select_port(PortRequest{}, &messages), 0);
  EXPECT_EQ(messages, "");  // the same port is probed, not calibrated again
}

TEST_F(LineProtocolTest, PortTableAndAddressesWithoutADevice) {
  set_device_override("");
  EXPECT_EQ(com_address(1), 0x3F8);
  EXPECT_EQ(com_address(4), 0x2E8);
  EXPECT_EQ(device_for_address(0x2F8), "/dev/ttyS1");
  EXPECT_EQ(device_for_address(0x300), "");
  EXPECT_EQ(select_port(PortRequest{0x300, "", 0}), 0);  // no port at that address
}

TEST_F(LineProtocolTest, TheFirstResetSendsTheStrobeSequence) {
  HighLevelInterface hli(PortRequest{});
  ASSERT_EQ(hli.status, 0);
  EXPECT_EQ(words(), (std::vector<std::uint16_t>{0x0000, 0x0000, 0x0800, 0x0000, 0x2200}));
  unit_->clear_words();
  write_sp(0x2A55);
  hli.reset_unit(0);
  EXPECT_EQ(words(), (std::vector<std::uint16_t>{0x2A55, 0x2255, 0x2055, 0x2855, 0x2A55, 0x2200}));
}

TEST_F(LineProtocolTest, ReadModifyWriteAndHolds) {
  HighLevelInterface hli(PortRequest{});
  write_sp(0x2213);
  unit_->clear_words();
  EXPECT_EQ(modify_sp(WordOp::Replace, 0x0005, 0x000F), 0);
  EXPECT_EQ(unit_->control_word(), 0x2215);
  EXPECT_EQ(modify_sp(WordOp::None, 0xFFFF, 0), 0);
  EXPECT_EQ(words().size(), 1u);

  unit_->clear_words();
  hold_control(HoldOp::Begin);
  hold_control(HoldOp::Release);
  EXPECT_TRUE(words().empty());  // nothing held, nothing sent
  hold_control(HoldOp::Begin);
  write_sp(0x2201);
  write_sp(0x2202);
  write_sp(0x2203);
  EXPECT_TRUE(words().empty());
  hold_control(HoldOp::Release);
  EXPECT_EQ(words(), std::vector<std::uint16_t>{0x2203});
  hold_control(HoldOp::Begin);
  write_sp(0x2204);
  hold_control(HoldOp::Reset);  // cancel: nothing is sent
  EXPECT_EQ(words().size(), 1u);
  EXPECT_EQ(read_sp(1), 0x2204);  // but the word is what was asked for
}

// A unit that runs for months keeps its memory: the observer holds the
// latest words and the count of all of them.
TEST_F(LineProtocolTest, TheUnitKeepsItsLatestWordsOnly) {
  HighLevelInterface hli(PortRequest{});
  unit_->clear_words();
  constexpr std::size_t N = sim::SimulatedUnit::WORD_HISTORY;
  const std::size_t sent = 2 * N + 5;  // past one trim
  for (std::size_t i = 0; i < sent; ++i) write_sp(static_cast<std::uint16_t>(0x2200 | (i & 0xFF)));
  EXPECT_EQ(unit_->word_count(), sent);
  const std::vector<std::uint16_t>& w = unit_->words();
  EXPECT_GE(w.size(), N);
  EXPECT_LE(w.size(), 2 * N);
  EXPECT_LE(w.capacity(), 2 * N);
  // The latest in order, up to the last one sent.
  for (std::size_t k = 0; k < w.size(); ++k)
    ASSERT_EQ(w[w.size() - 1 - k], static_cast<std::uint16_t>(0x2200 | ((sent - 1 - k) & 0xFF))) << k;
}

TEST_F(LineProtocolTest, SetDataTouchesThePortOnlyOnAChange) {
  HighLevelInterface hli(PortRequest{});
  int before = port_->rts;
  set_data(1);
  set_data(1);
  EXPECT_EQ(port_->rts, before);  // already 1 after the write
  set_data(0);
  set_data(0);
  EXPECT_EQ(port_->rts, before + 1);
}

TEST_F(LineProtocolTest, HandshakeTimeOuts) {
  HighLevelInterface hli(PortRequest{});
  unit_->faults().add({sim::FaultKind::Unplugged, now_us(), FOREVER});
  int brk = port_->brk;
  EXPECT_EQ(write_sp(0x2200), -2);
  EXPECT_EQ(port_->brk, brk + 1);  // the break stays set
  EXPECT_EQ(hli.unit_powered(), 0);
}

TEST_F(LineProtocolTest, AStuckUnitTimesOutAtTheFirstPhase) {
  HighLevelInterface hli(PortRequest{});
  unit_->faults().add({sim::FaultKind::StuckBusy, now_us(), FOREVER});
  EXPECT_EQ(write_sp(0x2200), -1);
  hli.num_ad_bits = 10;
  EXPECT_EQ(hli.read_ad_frame(1), -19);
}

TEST_F(LineProtocolTest, FramesOfAllAssertedAndAllDeassertedRi) {
  for (int bits : {8, 10}) {
    reset_line_protocol();
    set_device_override("sim");
    unit_ = new sim::SimulatedUnit(bits);
    owned_.reset(unit_);
    HighLevelInterface hli(PortRequest{});
    ASSERT_EQ(hli.status, 0);
    hli.num_ad_bits = static_cast<std::uint16_t>(bits);
    const int full = (1 << bits) - 1;
    unit_->set_raw(3, 0);  // every bit 0: RI asserted on every clock
    EXPECT_EQ(hli.read_ad(3), 0) << bits;
    unit_->set_raw(3, full);
    EXPECT_EQ(hli.read_ad(3), full) << bits;
    unit_->set_raw(5, 0x155 & full);
    EXPECT_EQ(hli.read_ad_frame(5), full);  // the previous conversion comes first
    EXPECT_EQ(hli.read_ad_frame(5), 0x155 & full);
  }
}

TEST_F(LineProtocolTest, BrokenFramesAreRetriedThenFail) {
  HighLevelInterface hli(PortRequest{});
  hli.num_ad_bits = 10;
  unit_->set_raw(1, 700);
  unit_->faults().add({sim::FaultKind::BrokenFrames, now_us(), now_us() + 1});
  EXPECT_EQ(hli.read_ad(1), 700);  // the fault is over at once
  unit_->faults().add({sim::FaultKind::BrokenFrames, now_us(), FOREVER});
  EXPECT_EQ(hli.read_ad_frame(1), -4);
  EXPECT_EQ(hli.read_ad(1), -1);
}

// On the real clock the simulated unit takes every line delay on a time
// line of its own instead of a busy wait, and its conversions still end
// within two delays: frames read back without the unit being reset.
TEST_F(LineProtocolTest, OnTheRealClockTheSimulatedUnitNeedsNoBusyWait) {
  EXPECT_FALSE(unit_->take_line_delay(std::chrono::microseconds(10)));  // spun as time gone by
  platform().clock = std::make_unique<RealClock>();
  HighLevelInterface hli(PortRequest{});
  ASSERT_EQ(hli.status, 0);
  hli.num_ad_bits = 10;
  unit_->set_raw(2, 321);
  const std::size_t words_before = words().size();
  for (int i = 0; i < 20; ++i) EXPECT_EQ(hli.read_ad(2), 321);
  EXPECT_EQ(words().size(), words_before);
  EXPECT_GT(port_->taken_delays, 20 * 10);
  EXPECT_EQ(write_sp(0x1234), 0);
  EXPECT_EQ(unit_->control_word(), 0x1234);
}

TEST_F(LineProtocolTest, BitOperationsSendTheRightWords) {
  HighLevelInterface hli(PortRequest{});
  unit_->clear_words();
  hli.set_load_index(1, 5);
  EXPECT_EQ(unit_->control_word(), 0x2250);
  EXPECT_EQ(hli.load_index(1), 5);
  hli.set_load_index(1, 0);
  hli.set_charger(0, 1, 1);
  EXPECT_EQ(unit_->control_word(), 0x2700);
  EXPECT_EQ(hli.charger_on(0), 1);
  hli.set_charger(0, 0, 1);
  unit_->clear_words();
  EXPECT_EQ(hli.set_fan(SwitchOp::Set), 1);  // range bit 9 set: three words
  EXPECT_EQ(words(), (std::vector<std::uint16_t>{0x2000, 0x2800, 0x2A00}));
  EXPECT_EQ(hli.set_fan(SwitchOp::Toggle), 0);
  unit_->clear_words();
  EXPECT_EQ(hli.range_select(0, SwitchOp::Query), 1);
  EXPECT_EQ(hli.set_active(2, SwitchOp::Set), 1);
  EXPECT_TRUE(words().empty());
  EXPECT_EQ(hli.set_active(1, SwitchOp::Toggle), 1);
  EXPECT_EQ(hli.set_active(1, SwitchOp::Toggle), 0);
  EXPECT_EQ(hli.microcontroller_revision(), 1);
  EXPECT_EQ(hli.unit_powered(), 1);
}

TEST_F(LineProtocolTest, InternalErrorsNameTheExpressionAndModule) {
  HighLevelInterface hli(PortRequest{});
  struct Case {
    std::function<void()> call;
    const char* text;
  } cases[] = {
      {[] { hold_control(HoldOp::Begin), hold_control(HoldOp::Begin); }, "Assertion failed: bsp_hold != 1, file LLI_III"},
      {[] { hold_control(HoldOp::Reset), hold_control(HoldOp::Release); }, "Assertion failed: bsp_hold != 0, file LLI_III"},
      {[] { read_sp(2); }, "Assertion failed: 0 && \"read_sp: bad argument\", file LLI_III"},
      {[] { modify_sp(WordOp::SetOrClear, 1, 2); }, "Assertion failed: 0, file LLI_III"},
      {[] { hold_control(static_cast<HoldOp>(9)); }, "Assertion failed: 0, file LLI_III"},
      {[&] { hli.read_ad_frame(1); }, "Assertion failed: num_ad_bits, file HLI_III"},
  };
  for (const auto& c : cases) {
    hold_control(HoldOp::Reset);
    standard_error_copy().clear();
    try {
      c.call();
      ADD_FAILURE() << c.text;
    } catch (const ProgramExited& e) {
      EXPECT_EQ(e.status, EXIT_INTERNAL);
    }
    EXPECT_EQ(standard_error_copy().rfind(c.text, 0), 0u) << standard_error_copy();
  }
}

// A serial device that reports the unit's lines `latency` late, as a USB
// adapter does, and can be opened anew (a new connection). Only the word
// handshakes are looked at here; whole frames through such a port are the
// emulated port's (tests/serial).
class LatePort : public LinePort {
 public:
  LatePort(sim::SimulatedUnit* unit, Micros latency) : unit_(unit), latency_(latency) { look(); }
  void set_dtr(bool a) override { unit_->set_dtr(a), look(); }
  void set_rts(bool a) override { unit_->set_rts(a), look(); }
  void set_break(bool on) override { unit_->set_break(on), look(); }
  ModemStatus read_status() override {
    look();
    const Micros seen = sys_clock().peek() - latency_;
    while (history_.size() > 1 && history_[1].first <= seen) history_.pop_front();
    return history_.front().second;
  }
  bool present() override { return true; }
  unsigned connection() const override { return connection_; }
  void open_again(Micros latency) {
    latency_ = latency;
    ++connection_;
  }

 private:
  void look() {
    ModemStatus s = unit_->read_status();
    s.dsr_changed = false;
    const ModemStatus& last = history_.empty() ? ModemStatus{} : history_.back().second;
    if (history_.empty() || s.dsr != last.dsr || s.cts != last.cts || s.ri != last.ri)
      history_.emplace_back(sys_clock().peek(), s);
  }
  sim::SimulatedUnit* unit_;
  Micros latency_;
  unsigned connection_ = 0;
  std::deque<std::pair<Micros, ModemStatus>> history_;
};

class LateLineTest : public LineProtocolTest {
 protected:
  void SetUp() override {
    LineProtocolTest::SetUp();
    set_device_override("/dev/ttyUSB0");
    set_line_port_opener([this](const std::string& device, std::string*) -> std::unique_ptr<LinePort> {
      auto p = std::make_unique<LatePort>(unit_, device == "/dev/ttyUSB0" ? latency_ : 0);
      late_ = p.get();
      return p;
    });
  }
  PortRequest automatic() const {
    PortRequest r;
    r.line_delay_auto = true;
    return r;
  }
  Micros latency_ = 0;
  LatePort* late_ = nullptr;
};

// The handshakes of the start-up reset time the port; the delay is that
// and a quarter more, with 200 us for a conversion, in whole milliseconds
// from one on.
TEST_F(LateLineTest, TheStartUpChoosesTheLineDelayFromTheAnswers) {
  struct Case {
    Micros latency;
    unsigned extra;
    const char* note;
  };
  const Case cases[] = {
      {0, 0, "The port reports the unit's lines at once: no line delay added.\n"},
      {500, 900, "The port reports the unit's lines 0.5 ms late: line delay 900 microseconds.\n"},
      {3000, 4000, "The port reports the unit's lines 3.0 ms late: line delay 4000 microseconds.\n"
                   "Every reading is that much slower: a USB adapter's latency of 1 ms is best.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.latency);
    reset_line_protocol();
    set_device_override("/dev/ttyUSB0");
    unit_->clear_words();
    latency_ = c.latency;
    HighLevelInterface hli(automatic());
    ASSERT_EQ(hli.status, 0);
    EXPECT_EQ(hli.line_delay_note, c.note);
    EXPECT_EQ(extra_line_delay_us(), c.extra);
    EXPECT_GE(measured_latency_us(), c.latency);
    EXPECT_LT(measured_latency_us(), c.latency + 100);
    // No word more than the reset's.
    EXPECT_EQ(words(), (std::vector<std::uint16_t>{0x0000, 0x0000, 0x0800, 0x0000, 0x2200}));
    EXPECT_EQ(line_delay_report(), "");  // told once
  }
}

TEST_F(LateLineTest, WordsGoThroughALatePortWithTheDelayChosen) {
  latency_ = 4000;
  HighLevelInterface hli(automatic());
  ASSERT_EQ(extra_line_delay_us(), 6000u);
  const Micros t0 = now_us();
  for (std::uint16_t w : {0x2255, 0x2A00, 0x2200}) {
    EXPECT_EQ(write_sp(w), 0);
    EXPECT_EQ(unit_->control_word(), w);
  }
  // Three waits for an answer each (ready, taken, released).
  EXPECT_GE(now_us() - t0, 3 * 3 * 6000);
  EXPECT_LT(now_us() - t0, 3 * 3 * 6000 + 3 * 2000);
}

// A fixed delay wins and nothing is timed; so does the simulated unit,
// which has no adapter.
TEST_F(LateLineTest, AFixedDelayOrTheSimulatedUnitIsNotMeasured) {
  latency_ = 4000;
  PortRequest fixed;
  fixed.extra_delay_us = 2500;
  HighLevelInterface hli(fixed);
  EXPECT_EQ(hli.line_delay_note, "");
  EXPECT_EQ(extra_line_delay_us(), 2500u);
  EXPECT_EQ(measured_latency_us(), -1);
  reset_line_protocol();
  set_device_override("sim");
  HighLevelInterface sim_unit(automatic());
  EXPECT_EQ(sim_unit.line_delay_note, "");
  EXPECT_EQ(extra_line_delay_us(), 0u);
  EXPECT_EQ(measured_latency_us(), -1);
}

// A unit that does not answer at the start is timed once it does; a port
// opened anew (an adapter plugged back in) is timed again.
TEST_F(LateLineTest, TheDelayIsChosenOnceTheUnitAnswersAndAgainOnANewConnection) {
  latency_ = 2000;
  unit_->faults().add({sim::FaultKind::Unplugged, 0, now_us() + 60 * MICROS_PER_SECOND});
  HighLevelInterface hli(automatic());
  EXPECT_EQ(hli.line_delay_note, "The unit did not answer: the line delay is measured when it does.\n");
  EXPECT_EQ(measured_latency_us(), -1);
  clock().advance(60 * MICROS_PER_SECOND);
  // Back: the failed write left the break set, which the reset clears.
  EXPECT_EQ(hli.reset_unit(1), 0);
  EXPECT_GE(measured_latency_us(), 2000);
  EXPECT_EQ(extra_line_delay_us(), 3000u);

  late_->open_again(8000);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(write_sp(0x2200), 0);
  EXPECT_GE(measured_latency_us(), 8000);
  EXPECT_EQ(extra_line_delay_us(), 11000u);
}

}  // namespace
}  // namespace zel
