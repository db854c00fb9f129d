#include "platform/serial_text_output.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace zel {
namespace {

// A pseudo-terminal stands in for the serial port.
class SerialTextOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[256];
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    path_ = name;
  }
  void TearDown() override {
    close(master_);
    close(slave_);
  }
  std::string received() {
    std::string s;
    fcntl(master_, F_SETFL, O_NONBLOCK);
    char buf[256];
    ssize_t n;
    while ((n = read(master_, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
    return s;
  }
  termios settings() {
    termios t {};
    tcgetattr(slave_, &t);
    return t;
  }
  int master_ = -1, slave_ = -1;
  std::string path_;
};

TEST_F(SerialTextOutputTest, APortAsTheKernelLeftItGets9600EightNOneAndCrLf) {
  auto out = open_serial_text_output(path_);
  ASSERT_TRUE(out);
  termios t = settings();
  EXPECT_EQ(cfgetospeed(&t), B9600);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_FALSE(t.c_cflag & (PARENB | CSTOPB));
  EXPECT_FALSE(t.c_oflag & OPOST);
  *out << "Channel 1\nCut off\n" << std::flush;
  EXPECT_EQ(received(), "Channel 1\r\nCut off\r\n");
}

TEST_F(SerialTextOutputTest, APortSetUpByTheUserKeepsItsSettings) {
  termios t = settings();
  cfmakeraw(&t);
  cfsetospeed(&t, B19200);
  cfsetispeed(&t, B19200);
  tcsetattr(slave_, TCSANOW, &t);
  auto out = open_serial_text_output(path_);
  ASSERT_TRUE(out);
  termios after = settings();
  EXPECT_EQ(cfgetospeed(&after), B19200);
  *out << "x\n";
  out.reset();
  EXPECT_EQ(received(), "x\r\n");
}

// However the port's output processing stands, and whether the text has its
// own CR or not, every line reaches the device ending in one CR LF.
TEST_F(SerialTextOutputTest, LinesEndInExactlyOneCrLf) {
  struct Case {
    tcflag_t oflag;
    const char* text;
  } cases[] = {
      {OPOST | ONLCR, "Cycle 1\nCycle 2\n"},
      {OPOST, "Cycle 1\nCycle 2\n"},
      {0, "Cycle 1\nCycle 2\n"},
      {OPOST | ONLCR, "Cycle 1\r\nCycle 2\r\n"},
  };
  for (const auto& c : cases) {
    termios t = settings();
    t.c_oflag = (t.c_oflag & ~static_cast<tcflag_t>(OPOST | ONLCR)) | c.oflag;
    tcsetattr(slave_, TCSANOW, &t);
    // A device typed by its path goes the same way as com1 or lpt1.
    auto out = open_output(path_);
    ASSERT_TRUE(out);
    *out << c.text << std::flush;
    out.reset();
    EXPECT_EQ(received(), "Cycle 1\r\nCycle 2\r\n") << c.oflag << " " << c.text;
  }
  // A CR LF split across two writes is still one.
  auto out = open_serial_text_output(path_);
  *out << "a\r" << std::flush << "\nb\n" << std::flush;
  EXPECT_EQ(received(), "a\r\nb\r\n");
}

TEST(SerialTextOutput, NoDeviceNoStream) { EXPECT_FALSE(open_serial_text_output("/dev/ttyS-none")); }

}  // namespace
}  // namespace zel
