#include "display/display_operations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "emulator/controller_model.h"
#include "portio/installed_backend.h"
#include "tests/support/emulator_fixture.h"
#include "tests/support/recording_backend.h"
#include "tests/support/wire_decoder.h"

namespace {

using test_support::Command;
using test_support::Data;
using test_support::LinkEvent;
using test_support::Reset;

class DisplayOperationsTest : public ::testing::Test {
 protected:
  std::vector<LinkEvent> Run(const std::function<void()>& operation) {
    return test_support::Record(recorder, operation);
  }

  test_support::RecordingBackend recorder;
  portio::ScopedPortBackend installed{recorder};
};

// How many bytes of each kind an operation sends; how the link writes a byte
// is the link's own test.
struct Counts {
  const char* name;
  std::function<void()> operation;
  int commands, data;
};

TEST_F(DisplayOperationsTest, ByteCountsOfEveryOperation) {
  const Counts table[] = {
      {"SetHomeAddress", SetHomeAddress, 2, 0},
      {"InitDisplay", InitDisplay, 7, 0},
      {"ClearDisplay", ClearDisplay, 2, 918},
      {"FillDisplay", FillDisplay, 2, 918},
      {"FillRamp", FillRamp, 0, 102},
      {"SendParameters", [] { SendParameters(9, 200, 17, 5); }, 7, 0},
      {"DisplayNormal", DisplayNormal, 2, 0},
      {"DisplayInverse", DisplayInverse, 2, 0},
      {"DisplayBlank", DisplayBlank, 2, 0},
      {"DisplayAllOn", DisplayAllOn, 2, 0},
      {"SendPattern", [] { SendPattern(display::Pattern::kBorder); }, 2, 918},
  };
  for (const Counts& c : table) {
    SCOPED_TRACE(c.name);
    const auto events = Run(c.operation);
    int commands = 0;
    int data = 0;
    for (const LinkEvent& e : events) {
      commands += e.kind == test_support::Kind::kCommand ? 1 : 0;
      data += e.kind == test_support::Kind::kData ? 1 : 0;
    }
    EXPECT_EQ(commands, c.commands);
    EXPECT_EQ(data, c.data);
  }
}

TEST_F(DisplayOperationsTest, CommandSequences) {
  using ::testing::ElementsAre;
  EXPECT_THAT(Run(SetHomeAddress), ElementsAre(Command(0x40), Command(0x80)));
  EXPECT_THAT(Run(InitDisplay),
              ElementsAre(Reset(), Command(0x21), Command(0x08), Command(0xB3), Command(0x10),
                          Command(0x04), Command(0x20), Command(0x0C)));
  EXPECT_THAT(Run([] { SendParameters(8, 128, 16, 4); }),
              ElementsAre(Command(0x21), Command(0x08), Command(0x80), Command(0x10), Command(0x04),
                          Command(0x20), Command(0x0C)));
  EXPECT_THAT(Run([] { SendParameters(11, 255, 23, 7); }),
              ElementsAre(Command(0x21), Command(0x0B), Command(0xFF), Command(0x17), Command(0x07),
                          Command(0x20), Command(0x0C)));
}

TEST_F(DisplayOperationsTest, FillsWriteEveryPlaceOfMemoryFromHome) {
  using Fill = std::pair<void (*)(), std::uint8_t>;
  for (const auto& [fill, value] : {Fill{ClearDisplay, 0x00}, Fill{FillDisplay, 0xAA}}) {
    std::vector<LinkEvent> expected{Command(0x40), Command(0x80)};
    expected.insert(expected.end(), 918, Data(value));
    EXPECT_EQ(Run(fill), expected);
  }
}

TEST_F(DisplayOperationsTest, RampIsTheHundredAndTwoFallingValuesAndNothingElse) {
  std::vector<LinkEvent> ramp;
  ramp.reserve(102);
  for (int i = 0; i < 102; ++i) ramp.push_back(Data(static_cast<std::uint8_t>(0xFF - i)));
  EXPECT_EQ(ramp.back(), Data(0x9A));
  EXPECT_EQ(Run(FillRamp), ramp);
}

using display::Pattern;

// Each mode leaves the basic set in force before its command: in the
// parameter set, 0x08 to 0x0B would be HV-gen.
TEST_F(DisplayOperationsTest, ModesSendTheBasicSetThenTheirCommand) {
  using ::testing::ElementsAre;
  EXPECT_THAT(Run(DisplayNormal), ElementsAre(Command(0x20), Command(0x0C)));
  EXPECT_THAT(Run(DisplayInverse), ElementsAre(Command(0x20), Command(0x0D)));
  EXPECT_THAT(Run(DisplayBlank), ElementsAre(Command(0x20), Command(0x08)));
  EXPECT_THAT(Run(DisplayAllOn), ElementsAre(Command(0x20), Command(0x09)));
}

// A pattern's bytes, bank by bank from the home address.
TEST_F(DisplayOperationsTest, PatternsWriteAllOfMemoryFromHome) {
  const struct {
    Pattern pattern;
    // The bytes of a bank (0 to 7) at column 0 and 1, and of bank 8 there.
    std::uint8_t bank0Column0, bank0Column1, bank8Column0, bank8Column1;
  } cases[] = {
      {Pattern::kChecker, 0xAA, 0x55, 0x80, 0x00},  {Pattern::kChecker8, 0xFF, 0xFF, 0x80, 0x80},
      {Pattern::kHlines, 0xAA, 0xAA, 0x80, 0x80},   {Pattern::kVlines, 0xFF, 0x00, 0x80, 0x00},
      {Pattern::kBorder, 0xFF, 0xC0, 0x80, 0x80},  // column 1: the top edge and a diagonal
      {Pattern::kGradient, 0xFF, 0xFF, 0x80, 0x80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.pattern));
    const auto events = Run([&] { SendPattern(c.pattern); });
    ASSERT_EQ(events.size(), 2U + 918U);
    EXPECT_EQ(events[0], Command(0x40));
    EXPECT_EQ(events[1], Command(0x80));
    EXPECT_EQ(events[2], Data(c.bank0Column0));
    EXPECT_EQ(events[3], Data(c.bank0Column1));
    EXPECT_EQ(events[2 + 8 * 102], Data(c.bank8Column0));
    EXPECT_EQ(events[3 + 8 * 102], Data(c.bank8Column1));
    for (std::size_t i = 2; i < events.size(); ++i) {
      EXPECT_EQ(events[i].kind, test_support::Kind::kData);
      const int bank = static_cast<int>(i - 2) / 102;
      const int column = static_cast<int>(i - 2) % 102;
      ASSERT_EQ(events[i], Data(display::PatternByte(c.pattern, bank, column)));
    }
  }
}

class PatternDotsTest : public test_support::EmulatorTest {
 protected:
  // What the glass shows after init and the pattern.
  emulator::ShownDots Shown(Pattern pattern) {
    InitDisplay();
    SendPattern(pattern);
    return Controller().Shown();
  }
  static int LitInColumn(const emulator::ShownDots& dots, int column) {
    int lit = 0;
    for (int row = 0; row < emulator::kRows; ++row) lit += dots.At(column, row) ? 1 : 0;
    return lit;
  }
};

constexpr int kRight = emulator::kColumns - 1;
constexpr int kBottom = emulator::kRows - 1;

TEST_F(PatternDotsTest, CheckerDiffersFromEveryRightAndLowerNeighbour) {
  const emulator::ShownDots dots = Shown(Pattern::kChecker);
  for (int row = 0; row < emulator::kRows; ++row) {
    for (int column = 0; column < emulator::kColumns; ++column) {
      if (column < kRight) {
        ASSERT_NE(dots.At(column, row), dots.At(column + 1, row));
      }
      if (row < kBottom) {
        ASSERT_NE(dots.At(column, row), dots.At(column, row + 1));
      }
    }
  }
  EXPECT_TRUE(dots.At(0, 0));
}

TEST_F(PatternDotsTest, LinesAndBlocksAlternateAsNamed) {
  const emulator::ShownDots checker8 = Shown(Pattern::kChecker8);
  const emulator::ShownDots hlines = Shown(Pattern::kHlines);
  const emulator::ShownDots vlines = Shown(Pattern::kVlines);
  for (int row = 0; row < emulator::kRows; ++row) {
    for (int column = 0; column < emulator::kColumns; ++column) {
      ASSERT_EQ(checker8.At(column, row), (column / 8 + row / 8) % 2 == 0) << column << "," << row;
      ASSERT_EQ(hlines.At(column, row), row % 2 == 0) << column << "," << row;
      ASSERT_EQ(vlines.At(column, row), column % 2 == 0) << column << "," << row;
    }
  }
}

// The edges of all 102 × 65 dots, the 65th row among them, and both
// diagonals corner to corner, one dot a column, and nothing else.
TEST_F(PatternDotsTest, BorderShowsTheEdgesAndBothDiagonals) {
  const emulator::ShownDots dots = Shown(Pattern::kBorder);
  for (int column = 0; column <= kRight; ++column) {
    EXPECT_TRUE(dots.At(column, 0) && dots.At(column, kBottom)) << column;
  }
  for (int row = 0; row <= kBottom; ++row) {
    EXPECT_TRUE(dots.At(0, row) && dots.At(kRight, row)) << row;
  }
  for (int column = 1; column < kRight; ++column) {
    SCOPED_TRACE(column);
    // Inside the edges: the two dots of the diagonals, one where they cross.
    const int inside = LitInColumn(dots, column) - 2;
    EXPECT_TRUE(inside == 2 || inside == 1);
    const double falling = column * 64.0 / 101.0;
    EXPECT_TRUE(dots.At(column, static_cast<int>(std::lround(falling))));
    EXPECT_TRUE(dots.At(column, kBottom - static_cast<int>(std::lround(falling))));
  }
  EXPECT_FALSE(dots.At(1, 2));
  EXPECT_FALSE(dots.At(50, 10));
}

TEST_F(PatternDotsTest, GradientFallsFromAllLitAtTheLeftToNoneAtTheRight) {
  const emulator::ShownDots dots = Shown(Pattern::kGradient);
  EXPECT_EQ(LitInColumn(dots, 0), emulator::kRows);
  EXPECT_EQ(LitInColumn(dots, kRight), 0);
  // Over each four columns (one turn of the dither), never more lit than before.
  int before = 4 * emulator::kRows;
  for (int first = 0; first + 4 <= emulator::kColumns; first += 4) {
    int lit = 0;
    for (int column = first; column < first + 4; ++column) lit += LitInColumn(dots, column);
    EXPECT_LE(lit, before) << first;
    before = lit;
  }
  EXPECT_GT(LitInColumn(dots, 50), 16);
  EXPECT_LT(LitInColumn(dots, 50), 49);
}

// A mode changes what the glass shows, not the memory.
TEST_F(PatternDotsTest, EachModeShowsTheMemoryItsWayAndKeepsIt) {
  const emulator::ShownDots normal = Shown(Pattern::kChecker8);
  const struct {
    const char* name;
    void (*mode)();
    emulator::DisplayMode shown;
  } cases[] = {
      {"inverse", DisplayInverse, emulator::DisplayMode::kInverse},
      {"blank", DisplayBlank, emulator::DisplayMode::kBlank},
      {"all-on", DisplayAllOn, emulator::DisplayMode::kAllOn},
      {"normal", DisplayNormal, emulator::DisplayMode::kNormal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.mode();
    EXPECT_EQ(Controller().Mode(), c.shown);
    const emulator::ShownDots dots = Controller().Shown();
    for (std::size_t i = 0; i < dots.dark.size(); ++i) {
      const bool expected = c.shown == emulator::DisplayMode::kInverse ? !normal.dark[i]
                            : c.shown == emulator::DisplayMode::kBlank ? false
                            : c.shown == emulator::DisplayMode::kAllOn ? true
                                                                       : normal.dark[i];
      ASSERT_EQ(dots.dark[i], expected) << i;
    }
    EXPECT_EQ(Controller().Memory(0, 0), 0xFF);
    EXPECT_EQ(Controller().Memory(0, 8), 0x00);
  }
  // Whatever the mode, init and every parameter change end in normal.
  DisplayBlank();
  InitDisplay();
  EXPECT_EQ(Controller().Mode(), emulator::DisplayMode::kNormal);
  DisplayInverse();
  SendParameters(8, 128, 16, 4);
  EXPECT_EQ(Controller().Mode(), emulator::DisplayMode::kNormal);
}

}  // namespace
