// The example profiles shipped in the program directory (data/): made here
// by the program's own writer from autocompletion on the simulated unit.
// ZEL_WRITE_EXAMPLES=1 writes them anew; otherwise the shipped files must
// be exactly what this makes, so they never drift from the program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "profile/autocompletion.h"
#include "profile/cell_constants.h"
#include "profile/profile_file.h"
#include "profile_fixture.h"

namespace zel {
namespace {

struct Example {
  const char* file;
  const char* desc;
  std::int16_t cell_type;
  std::int16_t charge_type;  // before autocompletion
  std::int32_t rated_cap;
  std::int16_t n_cells;
  const char* keys;  // answers to autocompletion
  std::function<void(BatteryProfile&)> after;  // what the user changes afterwards
};

const Example EXAMPLES[] = {
    {"nicd1000.bap", "4 cell 1000mAh NiCd pack, timed charge", NICD, CHARGE_NONE, 1000, 4, "A",
     nullptr},
    {"nimh2000.bap", "6 cell 2000mAh NiMH pack, timed charge", NIMH, CHARGE_NONE, 2000, 6, "",
     nullptr},
    {"lead7000.bap", "6 cell 7000mAh lead acid battery (12V)", LEAD_ACID, CHARGE_NONE, 7000, 6, "",
     nullptr},
    // NiMH charges timed by autocompletion; completed as a NiCd peak pack
    // (the rates are the same), then given the NiMH cell type and delta peak.
    {"nimhpeak.bap", "6 cell 2000mAh NiMH pack, peak charge", NICD, CHARGE_PEAK, 2000, 6, "",
     [](BatteryProfile& p) {
       p.cell_type = NIMH;
       p.delta_peak_v = default_delta_peak_v(NIMH);
     }},
};

class ExampleProfilesTest : public test::ProfileTest {
 protected:
  BatteryProfile make(const Example& e) {
    ProfileHolder& h = open();
    BatteryProfile& p = h.profile;
    p.desc = e.desc;
    p.cell_type = e.cell_type;
    p.charge_type = e.charge_type;
    p.rated_cap = e.rated_cap;
    p.n_cells = e.n_cells;
    type(e.keys);
    EXPECT_EQ(autocomplete_profile(h), 1) << e.file;
    if (e.after) e.after(p);
    BatteryProfile made = p;
    holder.reset();
    analyzer.reset();
    return made;
  }
};

TEST_F(ExampleProfilesTest, TheShippedFilesAreWhatTheGeneratorMakes) {
  const bool regenerate = std::getenv("ZEL_WRITE_EXAMPLES") != nullptr;
  for (const Example& e : EXAMPLES) {
    SCOPED_TRACE(e.file);
    const BatteryProfile made = make(e);
    const std::string text = profile_text(made);
    const std::string path = std::string(ZEL_SOURCE_DIR "/data/") + e.file;
    if (regenerate) write(path, text);
    EXPECT_EQ(read(path), text);

    ProfileHolder& h = open();
    ASSERT_EQ(read_profile(h, path), 0);
    BatteryProfile back = h.profile;
    EXPECT_EQ(back.open_path, path);
    back.file_name.clear();
    back.open_path.clear();
    EXPECT_EQ(back, made);
    EXPECT_EQ(h.changed, 0);
    holder.reset();
    analyzer.reset();
  }
}

TEST_F(ExampleProfilesTest, WhatTheExamplesHold) {
  BatteryProfile nicd = make(EXAMPLES[0]);
  EXPECT_EQ(nicd.charge_type, CHARGE_TIMED);
  EXPECT_EQ(nicd.isource_quick, 330);
  EXPECT_EQ(nicd.charge_quick_min, 182);
  BatteryProfile peak = make(EXAMPLES[3]);
  EXPECT_EQ(peak.charge_type, CHARGE_PEAK);
  EXPECT_EQ(peak.cell_type, NIMH);
  EXPECT_EQ(peak.isource_quick, 64000);
  EXPECT_EQ(peak.delta_peak_v, 0.004f);
  EXPECT_EQ(peak.inflection, 1);
  EXPECT_EQ(peak.charge_quick_min, 150);
  EXPECT_EQ(peak.delta_peak_min_sec, 180);
  BatteryProfile lead = make(EXAMPLES[2]);
  EXPECT_EQ(lead.charge_type, CHARGE_VOLTAGE);
  EXPECT_EQ(lead.charge_stand_min, 2880);
}

}  // namespace
}  // namespace zel
