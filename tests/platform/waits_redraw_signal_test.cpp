// What every wait does besides waiting: under a fast clock the terminal is
// redrawn only some 20 times a real second, a long wait always shows the
// screen first; a pending signal ends the program at the next wait unless
// a signal deferral lives.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include "platform/console.h"
#include "platform/exit.h"
#include "platform/platform.h"
#include "support/test_platform.h"

namespace zel {
namespace {

class CountingRenderer final : public Renderer {
 public:
  explicit CountingRenderer(int* count) : count_(count) {}
  void present(const Screen&) override { ++*count_; }
  void bell() override {}

 private:
  int* count_;
};

class WaitsTest : public test::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    platform().renderer = std::make_unique<CountingRenderer>(&presents_);
  }
  int presents_ = 0;
};

TEST_F(WaitsTest, AFastClockRedrawsTheTerminalSomeTwentyTimesASecond) {
  const auto start = std::chrono::steady_clock::now();
  const auto real = std::chrono::milliseconds(300);
  long waits = 0;
  while (std::chrono::steady_clock::now() - start < real) {
    con() << "x" << std::flush;  // the screen changes before every wait
    wait_until(now_us() + 27'000);
    ++waits;
  }
  ASSERT_GT(waits, 100);
  EXPECT_GE(presents_, 2);
  EXPECT_LE(presents_, 10);  // at most one per 50 ms, and the first
  // A wait that lasts (a key, a pause) shows what changed at once.
  con() << "y" << std::flush;
  const int before = presents_;
  platform().clock = std::make_unique<SimClock>(1.0);
  wait_until(now_us() + 60'000);
  EXPECT_EQ(presents_, before + 1);
}

TEST_F(WaitsTest, ASignalWaitsWhileADeferralLivesThenEndsTheProgram) {
  install_signal_handlers();
  {
    SignalDeferral defer;
    std::raise(SIGTERM);
    EXPECT_EQ(pending_signal(), SIGTERM);
    EXPECT_NO_THROW(wait_until(now_us() + 1000));
  }
  int status = 0;
  try {
    wait_until(now_us() + 1000);
  } catch (const ProgramExited& e) {
    status = e.status;
  }
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGHUP, SIG_DFL);
  EXPECT_EQ(status, 128 + SIGTERM);
}

}  // namespace
}  // namespace zel
