#include "parport/parport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "parport/abbreviated.h"
#include "parport/quoted.h"

namespace {

using parport::Level;

const parport::Pin& PinNumber(int number) { return *parport::FindPin(number); }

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
    parport::ConnectorLevels levels;
    levels.ApplyControl(c.control);
    EXPECT_EQ(levels.High(PinNumber(1)), c.pin1) << int{c.control};
    EXPECT_EQ(levels.High(PinNumber(14)), c.pin14) << int{c.control};
    EXPECT_EQ(levels.High(PinNumber(16)), c.pin16) << int{c.control};
    EXPECT_EQ(levels.High(PinNumber(17)), c.pin17) << int{c.control};
    EXPECT_FALSE(levels.InterruptEnabled());
    EXPECT_FALSE(levels.DataLinesInput());
    EXPECT_TRUE(levels.ControlKnown());
    EXPECT_FALSE(levels.DataKnown());
  }
}

TEST(ConnectorLevelsTest, DataPinsFollowTheRegisterAsWritten) {
  parport::ConnectorLevels levels;
  levels.ApplyData(0xFB);
  EXPECT_TRUE(levels.High(PinNumber(2)));
  EXPECT_TRUE(levels.High(PinNumber(3)));
  EXPECT_FALSE(levels.High(PinNumber(4)));
  for (int pin = 5; pin <= 9; ++pin) EXPECT_TRUE(levels.High(PinNumber(pin)));
  levels.ApplyControl(0x30);
  EXPECT_TRUE(levels.InterruptEnabled());
  EXPECT_TRUE(levels.DataLinesInput());
}

TEST(ConnectorLevelsTest, AnObserverSeesUnknownAndUndrivenPins) {
  parport::ConnectorLevels levels;
  EXPECT_EQ(levels.Of(parport::kClockPin), Level::kUnknown);
  EXPECT_EQ(levels.Of(parport::DataPin(0)), Level::kUnknown);
  EXPECT_FALSE(levels.Apply(0x379, 0xFF)) << "the status register drives no pin";
  EXPECT_EQ(levels.Of(parport::kClockPin), Level::kUnknown);

  EXPECT_TRUE(levels.Apply(parport::kDataRegister, 0x01));
  EXPECT_EQ(levels.Of(parport::DataPin(0)), Level::kHigh);
  EXPECT_EQ(levels.Of(parport::DataPin(1)), Level::kLow);
  EXPECT_EQ(levels.Of(parport::kClockPin), Level::kUnknown) << "control still unwritten";

  EXPECT_TRUE(levels.Apply(parport::kControlRegister, 0x20));  // data lines to inputs
  EXPECT_EQ(levels.Of(parport::DataPin(0)), Level::kUndriven);
  EXPECT_EQ(levels.Of(parport::kSerialDataPin), Level::kHigh);
  EXPECT_EQ(levels.Of(parport::kClockPin), Level::kHigh);
  EXPECT_FALSE(levels.DataDriven());
}

TEST(PinTableTest, EveryDrivenPinOnceAndBitForGivesTheLevelBack) {
  int data = 0;
  std::uint8_t controlBits = 0;
  for (const parport::Pin& pin : parport::kPins) {
    SCOPED_TRACE(std::string(pin.name));
    EXPECT_EQ(parport::FindPin(pin.number), &pin);
    if (pin.source == parport::Register::kData) {
      EXPECT_EQ(&parport::DataPin(data), &pin);
      EXPECT_EQ(pin.number, 2 + data++);
    } else {
      EXPECT_EQ(controlBits & pin.bit, 0) << "one pin per bit";
      controlBits = static_cast<std::uint8_t>(controlBits | pin.bit);
    }
    for (const bool high : {false, true}) EXPECT_EQ(pin.HighFor(pin.BitFor(high)), high);
  }
  EXPECT_EQ(data, 8);
  EXPECT_EQ(controlBits, 0x0F);
  EXPECT_EQ(parport::FindPin(15), nullptr) << "pin 15 is the status input nError";
}

// A user's words in a message: control characters, which would colour the
// terminal or split the line, as escapes; letters of any script as they are.
TEST(QuotedTest, EscapesControlCharactersAndKeepsLetters) {
  const struct {
    std::string text;
    std::string quoted;
  } cases[] = {
      {"init", "`init`"},
      {"init\x1b[31mRED", "`init\\x1b[31mRED`"},
      {"a\nb\tc\rd", R"(`a\nb\tc\rd`)"},
      {std::string("nul\0", 4), "`nul\\x00`"},
      {"del\x7f", "`del\\x7f`"},
      {"back\\slash", "`back\\\\slash`"},  // a written \x1b is not an escape
      {"Jürgen ĳ 日本 🙂", "`Jürgen ĳ 日本 🙂`"},
      {"c1 \xc2\x9b csi", "`c1 \\xc2\\x9b csi`"},  // U+009B, a terminal's CSI
      {"stray \xff\xc3 end", "`stray \\xff\\xc3 end`"},
      {"overlong \xc0\xaf", "`overlong \\xc0\\xaf`"},
      {"surrogate \xed\xa0\x80", R"(`surrogate \xed\xa0\x80`)"},
      {std::string(39, 'a') + "é", "`" + std::string(39, 'a') + "...`"},  // cut between letters
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parport::Quoted(c.text), c.quoted) << c.text;
  }
  EXPECT_EQ(parport::Quoted("x\ny", '\''), "'x\\ny'");
  EXPECT_EQ(parport::Abbreviated("trace:/tmp/a\x1b[2Jb"), "trace:/tmp/a\\x1b[2Jb");
  std::string newlines;
  for (int i = 0; i < 100; ++i) newlines += "\\n";
  EXPECT_EQ(parport::Abbreviated(std::string(130, '\n')), newlines + "… (130 bytes in all)");
}

}  // namespace
