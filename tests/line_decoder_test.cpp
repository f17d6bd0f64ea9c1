#include "emulator/line_decoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "display/display_operations.h"
#include "emulator/emulated_display.h"
#include "link/link.h"
#include "parport/parport.h"
#include "portio/dlportio.h"
#include "portio/emulator_backend.h"
#include "portio/installed_backend.h"
#include "tests/support/emulator_fixture.h"

namespace {

using emulator::ByteKind;
using emulator::DisplayMode;
using parport::kControlRegister;
using parport::kDataRegister;
using test_support::EmulatorTest;

// Bit cells written by hand, for bytes the link would never cut short; extra
// holds control bits to keep set in every write.
void Cells(std::initializer_list<int> bits, std::uint8_t extra = 0) {
  for (int bit : bits) {
    DlPortWritePortUchar(kControlRegister,
                         static_cast<std::uint8_t>((bit != 0 ? 0x02 : 0x03) | extra));
    DlPortWritePortUchar(kControlRegister,
                         static_cast<std::uint8_t>((bit != 0 ? 0x00 : 0x01) | extra));
  }
}

// Collects the bytes the line decoder alone makes of the writes.
class DecoderBackend final : public portio::PortBackend {
 public:
  struct Byte {
    ByteKind kind;
    std::uint8_t value;
    friend bool operator==(const Byte&, const Byte&) = default;
  };
  void Write(std::uint16_t port, std::uint8_t value) override {
    const emulator::DecodedWrite decoded = decoder.Write(port, value);
    if (decoded.byte != ByteKind::kNone) bytes.push_back({decoded.byte, decoded.value});
  }
  emulator::LineDecoder decoder;
  std::vector<Byte> bytes;
};

TEST(LineDecoderTest, EveryValueOfBothKindsComesOutAsSent) {
  DecoderBackend backend;
  portio::ScopedPortBackend installed(backend);
  std::vector<DecoderBackend::Byte> expected;
  for (int v = 0; v < 256; ++v) {
    const auto value = static_cast<std::uint8_t>(v);
    SendCommandByte(value);
    SendDataByte(value);
    expected.push_back({ByteKind::kCommand, value});
    expected.push_back({ByteKind::kData, value});
  }
  EXPECT_EQ(backend.bytes, expected);
  EXPECT_EQ(backend.decoder.Counters().commandBytes, 256U);
  EXPECT_EQ(backend.decoder.Counters().dataBytes, 256U);
  EXPECT_EQ(backend.decoder.Counters().cutShortBytes, 0U);
}

TEST(EmulatorRecoveryTest, RecoversAtTheNextByteAndCountsWhatItDropped) {
  const struct {
    const char* name;
    std::function<void()> interruption;
    std::uint64_t cutShort, droppedBits, resets, otherPorts;
  } cases[] = {
      {"reset pulse in the middle of a byte",
       [] {
         DlPortWritePortUchar(kDataRegister, 0xFB);
         Cells({1, 0, 1});
         PulseReset();
       },
       1, 3, 1, 0},
      {"data-register write after an odd number of clock edges",
       [] {
         DlPortWritePortUchar(kDataRegister, 0xFE);
         Cells({0, 1, 1, 0, 1});
         DlPortWritePortUchar(kControlRegister, 0x02);  // half a cell: the clock is left low
       },
       1, 5, 0, 0},
      {"writes to other ports",
       [] {
         DlPortWritePortUchar(0x379, 0xFF);
         DlPortWritePortUchar(0x278, 0x00);
         DlPortWritePortUchar(0x37B, 0x02);
       },
       0, 0, 0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    portio::EmulatorBackend fresh;
    portio::ScopedPortBackend into(fresh);
    const auto& display = fresh.Display();
    InitDisplay();
    c.interruption();
    SendCommandByte(0x0C);
    SetHomeAddress();
    SendDataByte(0x5A);
    SendCommandByte(0x43);
    SendDataByte(0xC3);
    EXPECT_EQ(display.Controller().Memory(0, 0), 0x5A);
    EXPECT_EQ(display.Controller().Memory(3, 1), 0xC3) << "the column stays where it was";
    EXPECT_EQ(display.Controller().Mode(), DisplayMode::kNormal);
    const emulator::WireCounters& counters = display.Wire().Counters();
    EXPECT_EQ(counters.cutShortBytes, c.cutShort);
    EXPECT_EQ(counters.droppedBits, c.droppedBits);
    EXPECT_EQ(counters.resetPulses, 1 + c.resets);
    EXPECT_EQ(counters.otherPortWrites, c.otherPorts);
    EXPECT_EQ(counters.commandBytes, 7U + 4U);
    EXPECT_EQ(counters.dataBytes, 2U);
    EXPECT_EQ(counters.unselectedBytes, 0U);
  }
}

TEST_F(EmulatorTest, ReadsTheLinesNotTheIntent) {
  InitDisplay();
  ClearDisplay();
  // Lines off pulls the reset line low: the controller sits in reset and
  // ignores the clock until the next selection byte releases it.
  LinesOff();
  EXPECT_TRUE(Controller().InReset());
  EXPECT_EQ(Controller().Mode(), DisplayMode::kBlank);
  Cells({1, 1, 1, 1, 1, 1, 1, 1});
  EXPECT_EQ(Counters().edgesInReset, 8U);
  EXPECT_THAT(NewestLog(1), ::testing::ElementsAre("reset"));

  // Both selection lines high: the byte is clocked in but belongs to nobody.
  DlPortWritePortUchar(kDataRegister, 0xFF);
  EXPECT_FALSE(Controller().InReset());
  Cells({1, 1, 1, 1, 1, 1, 1, 1});
  EXPECT_EQ(Counters().unselectedBytes, 1U);
  EXPECT_EQ(Controller().Memory(0, 0), 0x00);
  EXPECT_THAT(NewestLog(1), ::testing::ElementsAre("unselected 0xFF"));

  // Data lines turned into inputs: nobody drives the selection lines.
  DlPortWritePortUchar(kDataRegister, 0xFB);
  DlPortWritePortUchar(kControlRegister, 0x20);
  Cells({1, 1, 1, 1, 1, 1, 1, 1}, 0x20);
  EXPECT_EQ(Counters().unselectedBytes, 2U);
  EXPECT_FALSE(Display().Wire().Levels().DataDriven());
  EXPECT_EQ(Controller().Memory(0, 0), 0x00);
}

}  // namespace
