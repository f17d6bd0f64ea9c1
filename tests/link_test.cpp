#include "link/link.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "portio/installed_backend.h"
#include "tests/support/recording_backend.h"
#include "tests/support/wire_decoder.h"

namespace {

using test_support::PortWrite;

class LinkTest : public ::testing::Test {
 protected:
  test_support::RecordingBackend recorder;
  portio::ScopedPortBackend installed{recorder};
};

struct ByteCase {
  bool command;
  std::uint8_t value;
  std::vector<std::uint8_t> control;  // the 16 control-register values
};

std::vector<PortWrite> Expected(const ByteCase& c) {
  std::vector<PortWrite> writes{{0x378, static_cast<std::uint8_t>(c.command ? 0xFE : 0xFB)}};
  for (std::uint8_t v : c.control) writes.push_back({0x37A, v});
  return writes;
}

TEST_F(LinkTest, BytesAreWrittenCellByCellMostSignificantBitFirst) {
  const ByteCase cases[] = {
      {true,
       0x21,
       {0x03, 0x01, 0x03, 0x01, 0x02, 0x00, 0x03, 0x01,  //
        0x03, 0x01, 0x03, 0x01, 0x03, 0x01, 0x02, 0x00}},
      {false,
       0xAA,
       {0x02, 0x00, 0x03, 0x01, 0x02, 0x00, 0x03, 0x01,  //
        0x02, 0x00, 0x03, 0x01, 0x02, 0x00, 0x03, 0x01}},
      {true,
       0x00,
       {0x03, 0x01, 0x03, 0x01, 0x03, 0x01, 0x03, 0x01,  //
        0x03, 0x01, 0x03, 0x01, 0x03, 0x01, 0x03, 0x01}},
      {false,
       0xFF,
       {0x02, 0x00, 0x02, 0x00, 0x02, 0x00, 0x02, 0x00,  //
        0x02, 0x00, 0x02, 0x00, 0x02, 0x00, 0x02, 0x00}},
      {false,
       0x80,
       {0x02, 0x00, 0x03, 0x01, 0x03, 0x01, 0x03, 0x01,  //
        0x03, 0x01, 0x03, 0x01, 0x03, 0x01, 0x03, 0x01}},
      {false,
       0x01,
       {0x03, 0x01, 0x03, 0x01, 0x03, 0x01, 0x03, 0x01,  //
        0x03, 0x01, 0x03, 0x01, 0x03, 0x01, 0x02, 0x00}},
  };
  for (const ByteCase& c : cases) {
    recorder.writes.clear();
    c.command ? SendCommandByte(c.value) : SendDataByte(c.value);
    EXPECT_EQ(recorder.writes, Expected(c))
        << (c.command ? "command 0x" : "data 0x") << std::hex << int{c.value};
  }
}

TEST_F(LinkTest, EveryValueOfBothKindsDecodesBackFromItsSeventeenWrites) {
  for (int v = 0; v < 256; ++v) {
    const auto value = static_cast<std::uint8_t>(v);
    for (bool command : {true, false}) {
      recorder.writes.clear();
      command ? SendCommandByte(value) : SendDataByte(value);
      ASSERT_EQ(recorder.writes.size(), 17U);
      std::string error;
      const auto events = test_support::Decode(recorder.writes, &error);
      ASSERT_EQ(error, "");
      EXPECT_THAT(events, ::testing::ElementsAre(command ? test_support::Command(value)
                                                         : test_support::Data(value)));
    }
  }
}

TEST_F(LinkTest, SelectionIsRewrittenBeforeEveryByteEvenOfTheSameKind) {
  SendDataByte(0x12);
  SendDataByte(0x34);
  SendCommandByte(0x56);
  ASSERT_EQ(recorder.writes.size(), 51U);
  EXPECT_EQ(recorder.writes[0], (PortWrite{0x378, 0xFB}));
  EXPECT_EQ(recorder.writes[17], (PortWrite{0x378, 0xFB}));
  EXPECT_EQ(recorder.writes[34], (PortWrite{0x378, 0xFE}));
}

TEST_F(LinkTest, ResetPulseAndLinesOffTouchOnlyTheDataRegister) {
  PulseReset();
  EXPECT_EQ(recorder.writes, (std::vector<PortWrite>{{0x378, 0xFC}, {0x378, 0xFE}}));
  recorder.writes.clear();
  LinesOff();
  EXPECT_EQ(recorder.writes, (std::vector<PortWrite>{{0x378, 0x00}}));
}

}  // namespace
