#include <gtest/gtest.h>

#include <fstream>
#include <pty.h>
#include <unistd.h>

#include "platform/serial_line.h"

namespace zel {
namespace {

TEST(SerialLineTest, SaysWhyADeviceCannotBeUsed) {
  SerialOpenError e;
  EXPECT_EQ(open_serial_line("/dev/no-such-tty", &e), nullptr);
  EXPECT_EQ(e, SerialOpenError::NotFound);
  EXPECT_EQ(serial_open_error_text(e, "/dev/no-such-tty"), "/dev/no-such-tty does not exist.");

  EXPECT_EQ(open_serial_line("/dev/null", &e), nullptr);
  EXPECT_EQ(e, SerialOpenError::NotATty);

  char name[] = "/tmp/zel-serial-XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(open_serial_line(name, &e), nullptr);
  EXPECT_EQ(e, SerialOpenError::NotATty);
  unlink(name);
}

TEST(SerialLineTest, APseudoTerminalHasNoModemLines) {
  int master = -1, slave = -1;
  char name[256];
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) GTEST_SKIP() << "no pty";
  SerialOpenError e;
  auto line = open_serial_line(name, &e);
  EXPECT_EQ(line, nullptr);
  EXPECT_TRUE(e == SerialOpenError::NotATty || e == SerialOpenError::NoModemStatus) << int(e);
  close(slave);
  close(master);
}

}  // namespace
}  // namespace zel
