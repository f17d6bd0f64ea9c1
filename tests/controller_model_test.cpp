#include "emulator/controller_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "display/display_operations.h"
#include "link/link.h"
#include "tests/support/emulator_fixture.h"

namespace {

using emulator::CommandSet;
using emulator::DisplayMode;
using emulator::kBanks;
using emulator::kColumns;
using test_support::EmulatorTest;

TEST_F(EmulatorTest, PowerOnStateAndReset) {
  const emulator::ControllerModel fresh;
  EXPECT_EQ(fresh.Mode(), DisplayMode::kBlank);
  EXPECT_EQ(fresh.Set(), CommandSet::kBasic);
  EXPECT_FALSE(fresh.Params().vop.has_value());
  EXPECT_FALSE(fresh.Params().hvGen.has_value());
  int distinct = 0;
  for (int c = 1; c < kColumns; ++c) distinct += fresh.Memory(3, c) != fresh.Memory(3, 0) ? 1 : 0;
  EXPECT_GT(distinct, 50) << "memory should come up as noise";
  EXPECT_EQ(Controller().Memory(3, 7), fresh.Memory(3, 7)) << "the noise is the same every run";
  EXPECT_FALSE(Controller().DotShown(0, 0) || Controller().DotShown(50, 30));

  InitDisplay();
  FillDisplay();
  SendCommandByte(0x45);
  SendCommandByte(0x21);
  PulseReset();
  EXPECT_EQ(Controller().Mode(), DisplayMode::kBlank);
  EXPECT_EQ(Controller().Set(), CommandSet::kBasic);
  EXPECT_EQ(Controller().Bank(), 0);
  EXPECT_EQ(Controller().Column(), 0);
  EXPECT_EQ(Controller().Memory(8, 101), 0xAA) << "reset keeps the memory";
  EXPECT_EQ(Controller().Params().vop, 0xB3);
  EXPECT_FALSE(Controller().InReset());
  EXPECT_EQ(Counters().resetPulses, 2U);
}

TEST_F(EmulatorTest, InitClearAndFill) {
  InitDisplay();
  ClearDisplay();
  EXPECT_EQ(Controller().Mode(), DisplayMode::kNormal);
  EXPECT_EQ(Controller().Set(), CommandSet::kBasic);
  EXPECT_EQ(Controller().Params().hvGen, 0x08);
  EXPECT_EQ(Controller().Params().vop, 0xB3);
  EXPECT_EQ(Controller().Params().bias, 0x10);
  EXPECT_EQ(Controller().Params().temp, 0x04);
  for (int b = 0; b < kBanks; ++b) {
    for (int c = 0; c < kColumns; ++c) ASSERT_EQ(Controller().Memory(b, c), 0x00) << b << "/" << c;
  }
  EXPECT_EQ(Controller().Bank(), 0) << "918 bytes wrap the address back home";
  EXPECT_EQ(Controller().Column(), 0);
  EXPECT_THAT(NewestLog(3), ::testing::ElementsAre("data 0x00 \u00D7 918", "command 0x80 column 0",
                                                   "command 0x40 bank 0"));

  FillDisplay();
  for (int b = 0; b < kBanks; ++b) {
    for (int c = 0; c < kColumns; ++c) ASSERT_EQ(Controller().Memory(b, c), 0xAA) << b << "/" << c;
  }
  EXPECT_EQ(Counters().commandBytes, 11U);
  EXPECT_EQ(Counters().dataBytes, 1836U);
  EXPECT_EQ(Counters().unselectedBytes + Counters().cutShortBytes + Counters().otherPortWrites, 0U);
  EXPECT_EQ(Controller().UnknownCommands(), 0U);
}

TEST_F(EmulatorTest, TwoRampsAfterInitRunFromBankZeroColumnZero) {
  const emulator::ControllerModel fresh;
  InitDisplay();
  FillRamp();
  FillRamp();
  for (int b = 0; b < 2; ++b) {
    for (int c = 0; c < kColumns; ++c) {
      ASSERT_EQ(Controller().Memory(b, c), 0xFF - c) << b << "/" << c;
    }
  }
  for (int c = 0; c < kColumns; ++c) ASSERT_EQ(Controller().Memory(2, c), fresh.Memory(2, c));
  EXPECT_EQ(Controller().Bank(), 2);
  EXPECT_EQ(Controller().Column(), 0);
}

TEST_F(EmulatorTest, AFrameShowsThePictureInRowsZeroToSixtyThree) {
  // A border, a diagonal and a checkerboard patch: every bit position of a
  // band, and both ends of every row and column, are exercised.
  std::array<std::array<bool, kColumns>, 64> picture{};
  for (int r = 0; r < 64; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      const bool border = r == 0 || r == 63 || c == 0 || c == 101;
      const bool diagonal = c == r + 20;
      const bool checker = c >= 60 && c < 90 && r >= 10 && r < 40 && (r + c) % 2 == 0;
      picture[r][c] = border || diagonal || checker;
    }
  }
  InitDisplay();
  SetHomeAddress();
  for (int k = 0; k < 816; ++k) {
    const int band = k / kColumns;
    const int column = k % kColumns;
    std::uint8_t byte = 0;
    for (int j = 0; j < 8; ++j) {
      if (picture[8 * band + j][column]) byte |= static_cast<std::uint8_t>(0x80U >> j);
    }
    SendDataByte(byte);
  }
  for (int r = 0; r < 64; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      ASSERT_EQ(Controller().DotShown(c, r), picture[r][c]) << "column " << c << " row " << r;
    }
  }
  EXPECT_EQ(Controller().Bank(), 8);
  EXPECT_EQ(Controller().Column(), 0);
}

TEST_F(EmulatorTest, CommandsOfBothSets) {
  InitDisplay();
  ClearDisplay();
  SendCommandByte(0x45);
  SendCommandByte(0x80 + 17);
  SendDataByte(0x81);  // rows 40 and 47 at column 17
  EXPECT_EQ(Controller().Memory(5, 17), 0x81);
  EXPECT_EQ(Controller().Column(), 18);
  SendCommandByte(0x48);
  SendCommandByte(0xE5);
  SendDataByte(0x80);  // row 64, the bottom row, which only bank 8's top bit shows
  EXPECT_EQ(Controller().Bank(), 0) << "the last place wraps to the first";
  EXPECT_EQ(Controller().Column(), 0);

  const struct {
    std::uint8_t command;
    DisplayMode mode;
    bool dot40, dot41, dot64;
  } modes[] = {
      {0x08, DisplayMode::kBlank, false, false, false},
      {0x09, DisplayMode::kAllOn, true, true, true},
      {0x0D, DisplayMode::kInverse, false, true, false},
      {0x0C, DisplayMode::kNormal, true, false, true},
  };
  for (const auto& m : modes) {
    SendCommandByte(m.command);
    EXPECT_EQ(Controller().Mode(), m.mode) << int{m.command};
    EXPECT_EQ(Controller().DotShown(17, 40), m.dot40) << int{m.command};
    EXPECT_EQ(Controller().DotShown(17, 41), m.dot41) << int{m.command};
    EXPECT_EQ(Controller().DotShown(101, 64), m.dot64) << int{m.command};
  }

  SendParameters(0x0B, 0xFF, 0x17, 0x07);
  EXPECT_EQ(Controller().Params().hvGen, 0x0B);
  EXPECT_EQ(Controller().Params().vop, 0xFF);
  EXPECT_EQ(Controller().Params().bias, 0x17);
  EXPECT_EQ(Controller().Params().temp, 0x07);
  EXPECT_EQ(Controller().Set(), CommandSet::kBasic);
  EXPECT_THAT(NewestLog(4),
              ::testing::ElementsAre("command 0x0C display normal", "command 0x20 basic set",
                                     "command 0x07 Temp 7", "command 0x17 Bias 23"));

  // Bytes that mean nothing in the set in force are counted and change nothing.
  SendCommandByte(0x00);
  SendCommandByte(0x49);  // there is no bank 9
  SendCommandByte(0xE6);  // nor a column 102
  SendCommandByte(0x21);
  SendCommandByte(0x40);  // a bank only in the basic set
  SendCommandByte(0x0C);  // a display mode only in the basic set
  SendCommandByte(0x20);
  EXPECT_EQ(Controller().UnknownCommands(), 5U);
  EXPECT_EQ(Controller().Mode(), DisplayMode::kNormal);
  EXPECT_EQ(Controller().Bank(), 0);
  EXPECT_EQ(Controller().Column(), 0);
  EXPECT_EQ(Controller().Params().vop, 0xFF);
  EXPECT_THAT(NewestLog(2),
              ::testing::ElementsAre("command 0x20 basic set", "command 0x0C unknown"));
}

}  // namespace
