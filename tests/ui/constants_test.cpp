#include <gtest/gtest.h>

#include "ui/constants.h"

namespace zel {
namespace {

TEST(ConstantsTest, NameTablesAreIndexedByTheirValues) {
  EXPECT_EQ(CHANNEL_NAME[CHAN1], "1");
  EXPECT_EQ(CHANNEL_NAME[1], "2");
  EXPECT_EQ(CHANNEL_NAME[NUM_CHAN], "BAD CHANNEL");  // a channel not chosen yet
  EXPECT_EQ(CHANNEL_NAME[NEITHER], "");              // never out of bounds
  // The short names line up in seven columns, blanks kept.
  for (std::size_t i = 0; i < CHARGE_TYPE_SHORT.size(); ++i) EXPECT_EQ(CHARGE_TYPE_SHORT[i].size(), 7u) << i;
  EXPECT_EQ(CHARGE_TYPE_SHORT[2], " Peak  ");
  EXPECT_EQ(CHARGE_TYPE_CODE[3], "None");
  EXPECT_EQ(CHARGE_TYPE_LONG[2], "Peak charge (NiCd [NiMh])");
  EXPECT_EQ(CELL_TYPE_LONG[2], "Lead Acid or Gel Cell");
  EXPECT_EQ(ADDITIONAL_KIND_NAME[2], "current");
  EXPECT_EQ(QC_EXIT_CODE[6], "pk");
  EXPECT_EQ(QC_EXIT_CODE.width, 3u);
  EXPECT_EQ(RES_INPUT_NAME[3], "Rgnd2");
  EXPECT_EQ(OFF_ON[true], "on");
}

}  // namespace
}  // namespace zel
