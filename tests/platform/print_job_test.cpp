#include "platform/print_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "support/test_files.h"

namespace zel {
namespace {

using test::ScopedEnv;

std::vector<std::uint8_t> job_bytes(std::size_t n) {
  std::vector<std::uint8_t> b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * 131 + i / 7) & 0xFF);
  return b;
}

TEST(PrintJobTest, OnlyPlainQueueNamesGoToTheSpooler) {
  for (const char* good : {"office", "Laser_2", "hp@print-server", "lj/duplex"})
    EXPECT_TRUE(valid_queue_name(good)) << good;
  for (const char* bad : {"", "-o", "--help", "two words", "tab\tq", "new\nline", "\x7f"})
    EXPECT_FALSE(valid_queue_name(bad)) << bad;
  EXPECT_FALSE(valid_queue_name(std::string(128, 'q')));
}

TEST(PrintJobTest, AParallelPortTheMachineLacksGoesToTheSpooler) {
  ScopedEnv queue("PRINTER", "office");
  const PrintTarget port = parallel_printer_target("/dev/null");
  EXPECT_EQ(port.kind, TargetKind::ParallelPort);
  EXPECT_EQ(port.path, "/dev/null");
  const PrintTarget spooled = parallel_printer_target("/nonexistent/lp0");
  EXPECT_EQ(spooled.kind, TargetKind::Spooler);
  EXPECT_EQ(spooled.queue, "office");
  ScopedEnv no_queue("PRINTER", nullptr);
  EXPECT_EQ(parallel_printer_target("/nonexistent/lp0").queue, "");
}

class PrintFileTest : public ::testing::Test {
 protected:
  std::unique_ptr<PrintDestination> open(const std::string& path) {
    return open_print_destination({TargetKind::File, path, {}});
  }
  std::vector<std::string> names() const { return folder_.names(); }
  test::TempFolder folder_;
};

TEST_F(PrintFileTest, AJobReplacesTheFileOnlyWhenComplete) {
  const std::string path = folder_ / "VEREVI.PRN";
  test::write_file(path, "old picture");
  chmod(path.c_str(), 0640);
  const auto bytes = job_bytes(200'000);  // more than the buffer holds

  auto d = open(path);
  ASSERT_EQ(d->status(), PrinterStatus::Normal);
  EXPECT_TRUE(d->write(std::span<const std::uint8_t>(bytes).first(150'000)));
  EXPECT_EQ(test::read_file(path), "old picture");  // nothing changes while the job runs
  EXPECT_TRUE(d->write(std::span<const std::uint8_t>(bytes).subspan(150'000)));
  EXPECT_EQ(d->finish(), PrinterStatus::Normal);
  EXPECT_EQ(test::read_file(path), test::as_string(bytes));
  struct stat st {};
  stat(path.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(names(), std::vector<std::string>{"VEREVI.PRN"});
}

TEST_F(PrintFileTest, ACancelledOrDroppedJobLeavesTheOldFileAndNoOther) {
  const std::string path = folder_ / "ZEL.PCX";
  test::write_file(path, "the user's picture");
  {
    auto d = open(path);
    d->write(job_bytes(100'000));
    d->cancel();
    EXPECT_EQ(d->finish(), PrinterStatus::Normal);  // already ended: nothing more happens
  }
  {
    auto d = open(path);
    d->write(job_bytes(10));
  }  // dropped unfinished
  EXPECT_EQ(test::read_file(path), "the user's picture");
  EXPECT_EQ(names(), std::vector<std::string>{"ZEL.PCX"});
}

TEST_F(PrintFileTest, FailuresAreNeverReportedAsSuccess) {
  struct Case {
    std::string path;
    PrinterStatus status;
  } cases[] = {
      {folder_ / "gone/VEREVI.PRN", PrinterStatus::FileOpenError},  // a folder that is not there
      {folder_.path(), PrinterStatus::FileOpenError},               // a folder, not a file
      {"", PrinterStatus::FileOpenError},
      {"/dev/full", PrinterStatus::FileWriteError},  // a full disk
  };
  for (const auto& c : cases) {
    auto d = open(c.path);
    d->write(job_bytes(1000));
    EXPECT_EQ(d->finish(), c.status) << c.path;
    EXPECT_EQ(d->status(), c.status) << c.path;
  }
  EXPECT_FALSE(std::filesystem::exists(folder_ / "gone"));
  // A full disk found at once: the writes stop there.
  auto d = open("/dev/full");
  EXPECT_FALSE(d->write(job_bytes(100'000)));
  EXPECT_FALSE(d->write(job_bytes(10)));
  EXPECT_EQ(d->finish(), PrinterStatus::FileWriteError);
}

TEST_F(PrintFileTest, NulTakesEverythingAndADeviceNameIsWrittenInPlace) {
  auto n = open_print_destination({TargetKind::Null, {}, {}});
  EXPECT_TRUE(n->write(job_bytes(100'000)));
  EXPECT_EQ(n->finish(), PrinterStatus::Normal);
  auto d = open("/dev/null");
  EXPECT_TRUE(d->write(job_bytes(1000)));
  EXPECT_EQ(d->finish(), PrinterStatus::Normal);
}

// A serial printer on a pseudo terminal: the test reads what it receives.
class SerialPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[256];
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    device_ = name;
    termios t{};
    tcgetattr(slave_, &t);
    t.c_oflag |= OPOST | ONLCR;  // as a tty usually is
    tcsetattr(slave_, TCSANOW, &t);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  void TearDown() override {
    close(master_);
    close(slave_);
  }
  std::string received() {
    std::string s;
    char buf[4096];
    for (ssize_t n; (n = read(master_, buf, sizeof buf)) > 0;) s.append(buf, static_cast<std::size_t>(n));
    return s;
  }

  int master_ = -1, slave_ = -1;
  std::string device_;
};

TEST_F(SerialPrinterTest, TheJobArrivesAsItIsAndThePortKeepsItsSettings) {
  auto d = open_print_destination({TargetKind::SerialPort, device_, {}});
  ASSERT_EQ(d->status(), PrinterStatus::Normal);
  const std::string job("\x1b*b2W\n\r\x00\xff\n", 11);
  EXPECT_TRUE(d->write(job));
  EXPECT_EQ(d->finish(), PrinterStatus::Normal);
  EXPECT_EQ(received(), job);  // no CR put before the LF bytes
  termios t{};
  tcgetattr(slave_, &t);
  EXPECT_TRUE(t.c_oflag & OPOST);
}

TEST_F(SerialPrinterTest, APrinterThatTakesNothingIsOfflineAndTheUserCanGiveUp) {
  DeliveryOptions options;
  options.stall_timeout_ms = 300;
  auto d = open_print_destination({TargetKind::SerialPort, device_, {}}, options);
  const auto start = std::chrono::steady_clock::now();
  d->write(job_bytes(4'000'000));  // far more than the terminal buffers
  EXPECT_EQ(d->finish(), PrinterStatus::PrinterOffline);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

  int asked = 0;
  options.abort_requested = [&] { return ++asked > 2; };
  auto e = open_print_destination({TargetKind::SerialPort, device_, {}}, options);
  e->write(job_bytes(4'000'000));
  EXPECT_EQ(e->finish(), PrinterStatus::UserAborted);
  EXPECT_GT(asked, 2);
}

TEST(PrinterPortTest, AnAbsentPrinterIsAnIoError) {
  for (TargetKind kind : {TargetKind::SerialPort, TargetKind::ParallelPort}) {
    auto d = open_print_destination({kind, "/dev/ttyS-none", {}});
    EXPECT_EQ(d->status(), PrinterStatus::PrinterIoError);
    EXPECT_FALSE(d->write(job_bytes(10)));
    EXPECT_EQ(d->finish(), PrinterStatus::PrinterIoError);
  }
  auto p = open_print_destination({TargetKind::ParallelPort, "/dev/null", {}});
  EXPECT_TRUE(p->write(job_bytes(70'000)));
  EXPECT_EQ(p->finish(), PrinterStatus::Normal);
}

// A spooler client of our own on PATH: it keeps its arguments and the job.
class SpoolerTest : public ::testing::Test {
 protected:
  void install(const std::string& name, const std::string& body) {
    const std::string path = bin_ / name;
    test::write_file(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                               (folder_ / "args") + "'\n" + body + "\n");
    chmod(path.c_str(), 0755);
  }
  std::string args() { return test::read_file(folder_ / "args"); }
  std::string job() { return test::read_file(folder_ / "job"); }
  std::string keep_job() { return "/bin/cat > '" + (folder_ / "job") + "'"; }
  bool job_is(const std::vector<std::uint8_t>& bytes) { return job() == test::as_string(bytes); }

  test::TempFolder folder_, bin_;
  // Only our client: not the machine's own lp.
  ScopedEnv path_{"PATH", bin_.path().c_str()};
};

TEST_F(SpoolerTest, ARawJobGoesToTheQueueThroughLp) {
  install("lp", keep_job());
  const auto bytes = job_bytes(300'000);
  auto d = open_print_destination({TargetKind::Spooler, {}, "office"});
  ASSERT_EQ(d->status(), PrinterStatus::Normal);
  EXPECT_TRUE(d->write(bytes));
  EXPECT_EQ(d->finish(), PrinterStatus::Normal);
  EXPECT_EQ(args(), "-d\noffice\n-o\nraw\n-t\nzel\n");
  EXPECT_TRUE(job_is(bytes));

  auto def = open_print_destination({TargetKind::Spooler, {}, {}});
  def->write(bytes);
  EXPECT_EQ(def->finish(), PrinterStatus::Normal);
  EXPECT_EQ(args(), "-o\nraw\n-t\nzel\n");  // the system's default queue
}

TEST_F(SpoolerTest, WithoutLpTheBsdClientTakesIt) {
  install("lpr", keep_job());
  auto d = open_print_destination({TargetKind::Spooler, {}, "office"});
  d->write(job_bytes(1000));
  EXPECT_EQ(d->finish(), PrinterStatus::Normal);
  EXPECT_EQ(args(), "-P\noffice\n-l\n-J\nzel\n");
  EXPECT_TRUE(job_is(job_bytes(1000)));
}

TEST_F(SpoolerTest, ARefusedJobIsAnIoError) {
  struct Case {
    const char* body;
    std::size_t bytes;
  } cases[] = {
      {"/bin/cat > /dev/null; echo 'lp: The printer or class does not exist.' >&2; exit 1", 1000},
      {"exit 2", 2'000'000},  // gone before reading: the job cannot be written
  };
  for (const auto& c : cases) {
    install("lp", c.body);
    auto d = open_print_destination({TargetKind::Spooler, {}, "nowhere"});
    d->write(job_bytes(c.bytes));
    EXPECT_EQ(d->finish(), PrinterStatus::PrinterIoError) << c.body;
  }
}

TEST_F(SpoolerTest, AQueueNameThatWouldBeAnOptionOrNoClientRunsNothing) {
  install("lp", keep_job());
  auto d = open_print_destination({TargetKind::Spooler, {}, "-oraw"});
  EXPECT_EQ(d->status(), PrinterStatus::PrinterIoError);
  EXPECT_EQ(d->finish(), PrinterStatus::PrinterIoError);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "args"));

  ScopedEnv nowhere("PATH", folder_.path().c_str());
  auto none = open_print_destination({TargetKind::Spooler, {}, {}});
  EXPECT_EQ(none->finish(), PrinterStatus::PrinterIoError);
}

TEST_F(SpoolerTest, ACancelledJobEndsTheClientBeforeItQueuesAnything) {
  install("lp", keep_job() + "\necho queued > '" + (folder_ / "queued") + "'");
  auto d = open_print_destination({TargetKind::Spooler, {}, {}});
  d->write(job_bytes(100'000));
  d->cancel();
  EXPECT_FALSE(std::filesystem::exists(folder_ / "queued"));
}

}  // namespace
}  // namespace zel
