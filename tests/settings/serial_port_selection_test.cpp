#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "settings/serial_port_selection.h"
#include "settings/settings.h"
#include "support/test_platform.h"

namespace zel {
namespace {

class SerialPortSelectionTest : public test::PlatformTest {
 protected:
  Settings s;
};

TEST_F(SerialPortSelectionTest, TheSelectionScreen) {
  type("<Esc>");
  EXPECT_EQ(ask_serial_port(s), 1);
  EXPECT_FALSE(s.changed);
  EXPECT_EQ(row(1), "Select the serial port to which your ZEL is connected:");
  EXPECT_EQ(row(3), "0. Manually enter address");
  EXPECT_EQ(row(4), "1. COM1 (IRQ4)");
  EXPECT_EQ(row(7), "4. COM4 (IRQ3)");
  EXPECT_EQ(row(8), "S. Simulated unit (no hardware)");
  EXPECT_EQ(row(9), "D. Device path");
  EXPECT_EQ(row(10), "Choose one of above or press 'Esc' to exit with no changes:");
}

TEST_F(SerialPortSelectionTest, Choices) {
  struct Case {
    const char* keys;
    std::uint16_t port;
    const char* device;
  } cases[] = {
      {"3", 3, ""},
      {"5 x 2", 2, ""},                            // a digit above 4 or a letter redraws
      {"0 2f8 <Enter> <Enter>", 0x2F8, ""},        // Enter is yes
      {"0 1 <Enter> y", 1, ""},                     // an address of 1 is COM1
      {"0 3F8 <Enter> n 0 ffff <Enter> 4", 4, ""},  // refused, FFFF is no answer
      {"s", 0, "sim"},
      {"S", 0, "sim"},
      {"D /dev/ttyUSB0 <Enter>", 0, "/dev/ttyUSB0"},
      {"d <Esc> 1", 1, ""},                         // Esc at the path: the selection again
  };
  for (const auto& c : cases) {
    Settings t;
    type(c.keys);
    EXPECT_EQ(ask_serial_port(t), 0) << c.keys;
    EXPECT_EQ(t.port, c.port) << c.keys;
    EXPECT_EQ(t.device, c.device) << c.keys;
    EXPECT_TRUE(t.changed) << c.keys;
    EXPECT_EQ(keys().keys_left(), 0u) << c.keys;
  }
}

TEST_F(SerialPortSelectionTest, AManualAddressIsConfirmedInHex) {
  type("0 2f8 <Enter>");
  EXPECT_THROW(ask_serial_port(s), test::KeysRanOut);  // waits at the question
  EXPECT_NE(screen_text().find("Enter COM port address (in hex) 2f8\nRequested COM port's "
                               "address: 2f8h OK to proceed? (y/n)"),
            std::string::npos)
      << screen_text();
  type("<Esc> <Esc>");  // Esc at the question: the selection again
  EXPECT_EQ(ask_serial_port(s), 1);
  EXPECT_FALSE(s.changed);
}

TEST_F(SerialPortSelectionTest, ChoosingAPortClearsTheDevice) {
  s.device = "sim";
  type("2");
  EXPECT_EQ(ask_serial_port(s), 0);
  EXPECT_EQ(s.device, "");
  type("0 <Esc>");
  EXPECT_EQ(ask_serial_port(s), 1);
}

class DeviceSettingsTest : public test::PlatformTest {};

TEST_F(DeviceSettingsTest, DeviceAndLineDelayAreWrittenOnlyWhenSet) {
  temp_dir();
  Settings s;
  s.changed = true;
  write_settings(s);
  std::stringstream text;
  text << std::ifstream("ZEL.INI").rdbuf();
  EXPECT_EQ(text.str().find("device="), std::string::npos);
  EXPECT_EQ(text.str().find("line_delay="), std::string::npos);

  s.device = "/dev/serial/by-id/usb adapter";
  s.line_delay = 2000;
  s.changed = true;
  write_settings(s);
  text.str("");
  text << std::ifstream("ZEL.INI").rdbuf();
  EXPECT_NE(text.str().find("port=0\ndevice=/dev/serial/by-id/usb adapter\nline_delay=2000\n"),
            std::string::npos)
      << text.str();
  Settings r;
  EXPECT_EQ(read_settings(r), 0);
  EXPECT_EQ(r.device, s.device);
  EXPECT_EQ(r.line_delay, 2000);
}

}  // namespace
}  // namespace zel
