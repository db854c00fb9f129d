#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "settings/serial_port_selection.h"
#include "settings/settings.h"
#include "settings/unit_port.h"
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
  EXPECT_EQ(text.str().find("line_delay="), std::string::npos);  // auto, the default

  s.device = "/dev/serial/by-id/usb adapter";
  s.line_delay = 2000;
  s.line_delay_auto = false;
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
  EXPECT_FALSE(r.line_delay_auto);
  const PortRequest q = port_request(r);
  EXPECT_EQ(q.extra_delay_us, 2000u);
  EXPECT_FALSE(q.line_delay_auto);
}

// line_delay=auto measures the port; a number fixes the delay, 0 included;
// a value that does not convert leaves the setting as it was.
TEST_F(DeviceSettingsTest, LineDelayIsAutoOrAFixedNumber) {
  struct Case {
    const char* lines;
    bool is_auto;
    unsigned fixed;
  };
  const Case cases[] = {
      {"", true, 0},
      {"line_delay=auto\n", true, 0},
      {"line_delay=0\n", false, 0},
      {"line_delay=5000\n", false, 5000},
      {"line_delay=5000\nline_delay=auto\n", true, 5000},
      {"line_delay=3000\nline_delay=fast\n", false, 3000},
      {"line_delay=70000\n", true, 0},  // too long for the field
  };
  temp_dir();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    std::ofstream("ZEL.INI") << "[general options]\n" << c.lines;
    Settings r;
    ASSERT_EQ(read_settings(r), 0);
    EXPECT_EQ(r.line_delay_auto, c.is_auto);
    EXPECT_EQ(r.line_delay, c.fixed);
    const PortRequest q = port_request(r);
    EXPECT_EQ(q.line_delay_auto, c.is_auto);
    EXPECT_EQ(q.extra_delay_us, c.is_auto ? 0u : c.fixed);
    // Written back as it was read.
    r.changed = true;
    write_settings(r);
    Settings again;
    ASSERT_EQ(read_settings(again), 0);
    EXPECT_EQ(again.line_delay_auto, c.is_auto);
    if (!c.is_auto) {
      EXPECT_EQ(again.line_delay, c.fixed);
    }
  }
}

}  // namespace
}  // namespace zel
