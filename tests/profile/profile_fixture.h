// Profiles on the simulated unit: a holder bound to an Analyzer, and
// calibration fixtures written as ZEL.CAL before the unit is opened.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/files.h"
#include "profile/profile_holder.h"
#include "sim/factory_calibration.h"
#include "support/sim_unit_test.h"

namespace zel::test {

class ProfileTest : public SimUnitTest {
 protected:
  void SetUp() override {
    SimUnitTest::SetUp();
    dir = temp_dir();
    old_program_dir_ = program_directory();
    std::filesystem::create_directory("prog");
    set_program_directory(dir + "prog/");
  }
  void TearDown() override {
    holder.reset();
    analyzer.reset();
    set_program_directory(old_program_dir_);
    SimUnitTest::TearDown();
  }

  // The unit's own calibration, changed by `edit`, as ZEL.CAL.
  template <class Edit>
  void write_calibration(Edit edit, const sim::FactoryOptions& options = {}) {
    sim::FactoryCalibration cal = sim::make_factory_calibration(options);
    edit(cal);
    write("ZEL.CAL", sim::calibration_file_text(cal));
  }
  // A charge source of `ma` on both channels.
  void charge_source(float ma) {
    write_calibration([ma](sim::FactoryCalibration& c) {
      for (auto& ch : c.channel) ch.isource = {ma, ma};
    });
  }

  // Opens the unit (reading ZEL.CAL when there is one) and a holder on it.
  ProfileHolder& open() {
    analyzer = open_analyzer();
    EXPECT_EQ(analyzer->open_status, 0);
    holder = std::make_unique<ProfileHolder>(*analyzer);
    return *holder;
  }

  static void write(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
  }
  static std::string read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool on_screen(const std::string& text) const {
    return screen_text().find(text) != std::string::npos;
  }

  std::string dir;
  std::unique_ptr<Analyzer> analyzer;
  std::unique_ptr<ProfileHolder> holder;

 private:
  std::string old_program_dir_;
};

}  // namespace zel::test
