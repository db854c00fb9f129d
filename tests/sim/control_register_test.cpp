#include <gtest/gtest.h>

#include "link/control_word.h"
#include "sim/unit_hardware.h"

namespace zel {
namespace {

// The simulated unit decodes its register on its own; it must agree with
// the word the program writes, bit for bit.
TEST(ControlRegisterTest, TheSimulatedUnitReadsTheWordTheProgramWrites) {
  for (int ch = 0; ch < 2; ++ch) {
    EXPECT_EQ(sim::reg::CHARGER[ch], CHARGER_MASK[ch]);
    EXPECT_EQ(sim::reg::HIGH_RANGE[ch], RANGE_MASK[ch]);
    EXPECT_EQ(sim::reg::ACTIVE[ch], ACTIVE_MASK[ch]);
    EXPECT_EQ(sim::reg::ACTIVE[ch], TEMP_SELECT_MASK[ch]);
    EXPECT_EQ(sim::reg::LOAD_LSB[ch], LOAD_UNIT[ch]);
    for (int index = 0; index < 16; ++index) {
      auto word = static_cast<std::uint16_t>((0x2A55 & ~(LOAD_UNIT[ch] * 15)) | (index * LOAD_UNIT[ch]));
      EXPECT_EQ(sim::reg::load_index(word, ch), load_index_of_word(word, ch));
    }
  }
  EXPECT_EQ(sim::reg::FAN, FAN_MASK);
}

}  // namespace
}  // namespace zel
