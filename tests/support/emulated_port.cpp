#include "support/emulated_port.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "sim/unit_factory.h"

namespace zel::test {

EmulatedPort::EmulatedPort() {
  int slave = -1;
  char name[256];
  if (openpty(&master_, &slave, name, nullptr, nullptr) != 0) {
    master_ = -1;
    return;
  }
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  termios t{};
  if (tcgetattr(slave, &t) == 0) {
    t.c_cflag |= HUPCL;
    tcsetattr(slave, TCSANOW, &t);
  }
  // The test keeps only the far end: the device is the program's to open.
  ::close(slave);
  device_ = name;
}

EmulatedPort::~EmulatedPort() {
  if (master_ >= 0) ::close(master_);
}

std::vector<std::string> EmulatedPort::environment(const std::string& words) const {
  std::vector<std::string> env;
  env.push_back(std::string("LD_PRELOAD=") + ZEL_PORT_EMULATOR_LIBRARY);
  env.push_back("ZEL_PORT_EMULATOR=device=" + device_ + " " + words);
  // The program may carry AddressSanitizer, whose runtime then does not
  // come first among the libraries: that is meant.
  std::string asan = "verify_asan_link_order=0";
  if (const char* old = std::getenv("ASAN_OPTIONS"); old && *old) asan = std::string(old) + ":" + asan;
  env.push_back("ASAN_OPTIONS=" + asan);
  return env;
}

bool write_unit_calibration(const std::string& scenario, const std::string& path) {
  std::string error;
  auto s = sim::load_scenario(scenario, &error);
  if (!s) return false;
  std::ofstream(path, std::ios::binary) << sim::make_simulated_unit(*s)->factory_calibration();
  return true;
}

}  // namespace zel::test
