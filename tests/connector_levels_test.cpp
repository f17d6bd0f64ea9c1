/*
 * Checks ConnectorLevels against fixed tables: each control byte must give the listed levels on
 * pins 1, 14, 16 and 17, and a data byte must show bit by bit on the data pins.
 */
#include "emulator/connector_levels.h"

#include <gtest/gtest.h>

namespace {

TEST(ConnectorLevelsTest, ControlValuesOfTheLinkGiveTheTabledPinLevels) {
  const struct {
    std::uint8_t control;
    bool pin1, pin14, pin16, pin17;
  } cases[] = {
      {0x02, true, false, false, true},  {0x00, true, true, false, true},
      {0x03, false, false, false, true}, {0x01, false, true, false, true},
      {0x0F, false, false, true, false},  // every inversion at once
  };
  for (const auto& c : cases) {
    // A fresh object for each case, so no earlier byte carries over; only control is applied, so
    // controlKnown holds and dataKnown does not.
    emulator::ConnectorLevels levels;
    levels.ApplyControl(c.control);
    EXPECT_EQ(levels.pin1, c.pin1) << int{c.control};
    EXPECT_EQ(levels.pin14, c.pin14) << int{c.control};
    EXPECT_EQ(levels.pin16, c.pin16) << int{c.control};
    EXPECT_EQ(levels.pin17, c.pin17) << int{c.control};
    EXPECT_FALSE(levels.interruptEnabled);
    EXPECT_FALSE(levels.dataLinesInput);
    EXPECT_TRUE(levels.controlKnown);
    EXPECT_FALSE(levels.dataKnown);
  }
}

TEST(ConnectorLevelsTest, DataPinsFollowTheRegisterAsWritten) {
  emulator::ConnectorLevels levels;
  // 0xFB clears only bit 2, so data pin 2 alone reads low.
  levels.ApplyData(0xFB);
  EXPECT_TRUE(levels.DataPin(0));
  EXPECT_TRUE(levels.DataPin(1));
  EXPECT_FALSE(levels.DataPin(2));
  for (int n = 3; n < 8; ++n) EXPECT_TRUE(levels.DataPin(n));
  // 0x30 sets bits 4 and 5, expected to enable the interrupt and make the data lines inputs.
  levels.ApplyControl(0x30);
  EXPECT_TRUE(levels.interruptEnabled);
  EXPECT_TRUE(levels.dataLinesInput);
}

}  // namespace
