/*
 * Drives the emulated display through the same port writes the real link makes. EmulatorTest
 * installs an EmulatorBackend for each test, so InitDisplay, SendCommandByte and the other display
 * operations reach the controller model, whose mode, command set, parameters, memory, address,
 * wire counters and log are then checked. DecoderBackend puts the line decoder alone behind the
 * port to check byte decoding. Further tests cover recovery from interrupted bytes, contrast
 * against Vop, the port setting strings and replay of the fuzz corpus.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "display/display_operations.h"
#include "emulator/contrast.h"
#include "emulator/emulated_display.h"
#include "emulator/fuzz/emulator_fuzz.h"
#include "link/link.h"
#include "portio/dlportio.h"
#include "portio/emulator_backend.h"
#include "portio/port_error.h"
#include "portio/port_setup.h"

namespace {

using emulator::ByteKind;
using emulator::CommandSet;
using emulator::DisplayMode;
using emulator::kBanks;
using emulator::kColumns;
using ::testing::HasSubstr;

// Data and control registers of the parallel port at base 0x378, written directly by Cells and the
// recovery cases.
constexpr std::uint16_t kData = 0x378;
constexpr std::uint16_t kControl = 0x37A;

// Bit cells written by hand, for bytes the link would never cut short; extra
// holds control bits to keep set in every write.
void Cells(std::initializer_list<int> bits, std::uint8_t extra = 0) {
  // Each bit is two control writes: 0x02 is set in the first and cleared in the second, and 0x01
  // is clear for a 1 and set for a 0, so {1, 0} writes 0x02, 0x00, 0x03, 0x01, each ORed with
  // extra.
  for (int bit : bits) {
    DlPortWritePortUchar(kControl, static_cast<std::uint8_t>((bit != 0 ? 0x02 : 0x03) | extra));
    DlPortWritePortUchar(kControl, static_cast<std::uint8_t>((bit != 0 ? 0x00 : 0x01) | extra));
  }
}

// The display behind the real link: every operation below goes through
// DlPortWritePortUchar and the emulator back end.
class EmulatorTest : public ::testing::Test {
 protected:
  [[nodiscard]] const emulator::EmulatedDisplay& Display() const { return backend.Display(); }
  [[nodiscard]] const emulator::ControllerModel& Controller() const {
    return Display().Controller();
  }
  [[nodiscard]] const emulator::WireCounters& Counters() const {
    return Display().Wire().Counters();
  }
  // Returns at most n log entries as text, newest first; the bound on Size() gives a shorter list,
  // not an error, when the log holds fewer.
  [[nodiscard]] std::vector<std::string> NewestLog(std::size_t n) const {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < n && i < Display().Log().Size(); ++i) {
      lines.push_back(emulator::Describe(Display().Log().FromNewest(i)));
    }
    return lines;
  }
  // backend is declared first, so it is built before installed and destroyed after it; the
  // installation is undone while the back end still exists.
  portio::EmulatorBackend backend;
  portio::ScopedPortBackend installed{backend};
};

// Collects the bytes the line decoder alone makes of the writes.
class DecoderBackend final : public portio::PortBackend {
 public:
  struct Byte {
    ByteKind kind;
    std::uint8_t value;
    friend bool operator==(const Byte&, const Byte&) = default;
  };
  // Only writes that complete a byte are kept; kNone means the write completed none.
  void Write(std::uint16_t port, std::uint8_t value) override {
    const emulator::DecodedWrite decoded = decoder.Write(port, value);
    if (decoded.byte != ByteKind::kNone) bytes.push_back({decoded.byte, decoded.value});
  }
  emulator::LineDecoder decoder;
  std::vector<Byte> bytes;
};

// All 256 values go out once as a command and once as data, alternating, so the expected list
// interleaves the two kinds.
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

TEST_F(EmulatorTest, PowerOnStateAndReset) {
  const emulator::ControllerModel fresh;
  EXPECT_EQ(fresh.Mode(), DisplayMode::kBlank);
  EXPECT_EQ(fresh.Set(), CommandSet::kBasic);
  EXPECT_FALSE(fresh.Params().vop.has_value());
  EXPECT_FALSE(fresh.Params().hvGen.has_value());
  int distinct = 0;
  // Counts how many of bank 3's other 101 columns differ from column 0; more than 50 means the
  // power-on contents vary instead of repeating one value.
  for (int c = 1; c < kColumns; ++c) distinct += fresh.Memory(3, c) != fresh.Memory(3, 0) ? 1 : 0;
  EXPECT_GT(distinct, 50) << "memory should come up as noise";
  // The installed controller starts like fresh, so an equal byte at bank 3 column 7 shows the
  // noise does not change between runs.
  EXPECT_EQ(Controller().Memory(3, 7), fresh.Memory(3, 7)) << "the noise is the same every run";
  EXPECT_FALSE(Controller().DotShown(0, 0) || Controller().DotShown(50, 30));

  InitDisplay();
  FillDisplay();
  // Leaves the defaults before the reset: 0x45 selects bank 5 and 0x21 the parameter set, both of
  // which the reset must undo.
  SendCommandByte(0x45);
  SendCommandByte(0x21);
  PulseReset();
  EXPECT_EQ(Controller().Mode(), DisplayMode::kBlank);
  EXPECT_EQ(Controller().Set(), CommandSet::kBasic);
  EXPECT_EQ(Controller().Bank(), 0);
  EXPECT_EQ(Controller().Column(), 0);
  // FillDisplay's 0xAA and InitDisplay's Vop survive; only mode, set and address return to
  // power-on values.
  EXPECT_EQ(Controller().Memory(8, 101), 0xAA) << "reset keeps the memory";
  EXPECT_EQ(Controller().Params().vop, 0xB3);
  EXPECT_FALSE(Controller().InReset());
  // One pulse from InitDisplay and one from PulseReset.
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
  // ClearDisplay writes zero to all 918 places, 9 banks of 102 columns.
  for (int b = 0; b < kBanks; ++b) {
    for (int c = 0; c < kColumns; ++c) ASSERT_EQ(Controller().Memory(b, c), 0x00) << b << "/" << c;
  }
  EXPECT_EQ(Controller().Bank(), 0) << "918 bytes wrap the address back home";
  EXPECT_EQ(Controller().Column(), 0);
  // The log folds the 918 equal data bytes into one entry; before it come the bank and column
  // commands that set the home address.
  EXPECT_THAT(NewestLog(3), ::testing::ElementsAre("data 0x00 \u00D7 918", "command 0x80 column 0",
                                                   "command 0x40 bank 0"));

  FillDisplay();
  for (int b = 0; b < kBanks; ++b) {
    for (int c = 0; c < kColumns; ++c) ASSERT_EQ(Controller().Memory(b, c), 0xAA) << b << "/" << c;
  }
  // Eleven commands: InitDisplay's 7 plus a bank and a column command each from ClearDisplay and
  // FillDisplay; 1836 data bytes are two passes of 918.
  EXPECT_EQ(Counters().commandBytes, 11U);
  EXPECT_EQ(Counters().dataBytes, 1836U);
  EXPECT_EQ(Counters().unselectedBytes + Counters().cutShortBytes + Counters().otherPortWrites, 0U);
  EXPECT_EQ(Controller().UnknownCommands(), 0U);
}

TEST_F(EmulatorTest, TwoRampsAfterInitRunFromBankZeroColumnZero) {
  // fresh gives the power-on contents bank 2 must keep, since two ramps of 102 bytes fill only
  // banks 0 and 1.
  const emulator::ControllerModel fresh;
  InitDisplay();
  FillRamp();
  FillRamp();
  for (int b = 0; b < 2; ++b) {
    for (int c = 0; c < kColumns; ++c) {
      // A ramp writes 0xFF minus the column, 0xFF at column 0 down to 0x9A at column 101; the
      // second continues where the first ended.
      ASSERT_EQ(Controller().Memory(b, c), 0xFF - c) << b << "/" << c;
    }
  }
  for (int c = 0; c < kColumns; ++c) ASSERT_EQ(Controller().Memory(2, c), fresh.Memory(2, c));
  // Neither ramp sets the address, so they run on from where InitDisplay left it and stop at the
  // start of bank 2.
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
      // The diagonal runs from column 20 at row 0 to column 83 at row 63.
      const bool diagonal = c == r + 20;
      const bool checker = c >= 60 && c < 90 && r >= 10 && r < 40 && (r + c) % 2 == 0;
      picture[r][c] = border || diagonal || checker;
    }
  }
  InitDisplay();
  SetHomeAddress();
  // 816 bytes are the 8 banks of rows 0 to 63; byte k goes to band k / 102, column k % 102, so k =
  // 103 is band 1, column 1, rows 8 to 15.
  for (int k = 0; k < 816; ++k) {
    const int band = k / kColumns;
    const int column = k % kColumns;
    std::uint8_t byte = 0;
    // Row 8 * band + j sets bit 0x80 >> j: a byte's top bit is its band's top row.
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
  // The address stops at bank 8, row 64's bank, which the loop never wrote.
  EXPECT_EQ(Controller().Bank(), 8);
  EXPECT_EQ(Controller().Column(), 0);
}

TEST_F(EmulatorTest, CommandsOfBothSets) {
  InitDisplay();
  ClearDisplay();
  // 0x45 picks bank 5 and 0x80 + 17 column 17; the data byte then moves the column on by one.
  SendCommandByte(0x45);
  SendCommandByte(0x80 + 17);
  SendDataByte(0x81);  // rows 40 and 47 at column 17
  EXPECT_EQ(Controller().Memory(5, 17), 0x81);
  EXPECT_EQ(Controller().Column(), 18);
  // 0x48 and 0xE5 (0x80 + 101) pick the last bank and column, so the next data byte fills the
  // final place.
  SendCommandByte(0x48);
  SendCommandByte(0xE5);
  SendDataByte(0x80);  // row 64, the bottom row, which only bank 8's top bit shows
  EXPECT_EQ(Controller().Bank(), 0) << "the last place wraps to the first";
  EXPECT_EQ(Controller().Column(), 0);

  // Dots 40 and 64 are set and dot 41 clear, so each mode is told apart: inverse swaps them,
  // all-on lights all three, blank none.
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

  // The log shows SendParameters ends by returning to the basic set and sending 0x0C, which keeps
  // the mode normal.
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
  // Five unknowns: 0x00, 0x49 and 0xE6 in the basic set, 0x40 and 0x0C in the parameter set; the
  // switches 0x21 and 0x20 are known.
  EXPECT_EQ(Controller().UnknownCommands(), 5U);
  EXPECT_EQ(Controller().Mode(), DisplayMode::kNormal);
  EXPECT_EQ(Controller().Bank(), 0);
  EXPECT_EQ(Controller().Column(), 0);
  EXPECT_EQ(Controller().Params().vop, 0xFF);
  EXPECT_THAT(NewestLog(2),
              ::testing::ElementsAre("command 0x20 basic set", "command 0x0C unknown"));
}

TEST(EmulatorRecoveryTest, RecoversAtTheNextByteAndCountsWhatItDropped) {
  // Each case interrupts the link in its own way and gives the counts the wire must then show.
  const struct {
    const char* name;
    std::function<void()> interruption;
    std::uint64_t cutShort, droppedBits, resets, otherPorts;
  } cases[] = {
      {"reset pulse in the middle of a byte",
       [] {
         // Three cells of a byte, then a reset pulse: the three bits are dropped and the byte
         // counts as cut short.
         DlPortWritePortUchar(kData, 0xFB);
         Cells({1, 0, 1});
         PulseReset();
       },
       1, 3, 1, 0},
      {"data-register write after an odd number of clock edges",
       [] {
         // Five whole cells and half of one; the next byte's data-register write then cuts this
         // byte short, dropping its five bits.
         DlPortWritePortUchar(kData, 0xFE);
         Cells({0, 1, 1, 0, 1});
         DlPortWritePortUchar(kControl, 0x02);  // half a cell: the clock is left low
       },
       1, 5, 0, 0},
      {"writes to other ports",
       [] {
         // Writes to the status register, another port's base and 0x37B touch no link line, so
         // only otherPortWrites counts them.
         DlPortWritePortUchar(0x379, 0xFF);
         DlPortWritePortUchar(0x278, 0x00);
         DlPortWritePortUchar(0x37B, 0x02);
       },
       0, 0, 0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh back end per case keeps one case's counters out of the next.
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
    // 0x5A moved the column from 0 to 1 and 0x43 changes only the bank, so 0xC3 lands at bank 3
    // column 1.
    EXPECT_EQ(display.Controller().Memory(3, 1), 0xC3) << "the column stays where it was";
    EXPECT_EQ(display.Controller().Mode(), DisplayMode::kNormal);
    const emulator::WireCounters& counters = display.Wire().Counters();
    EXPECT_EQ(counters.cutShortBytes, c.cutShort);
    EXPECT_EQ(counters.droppedBits, c.droppedBits);
    EXPECT_EQ(counters.resetPulses, 1 + c.resets);
    EXPECT_EQ(counters.otherPortWrites, c.otherPorts);
    // InitDisplay's 7 commands plus 0x0C, SetHomeAddress's two and 0x43; the interrupted byte is
    // in neither byte count.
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
  // Eight full cells in reset count as eight edges, one a cell, and clock in nothing.
  Cells({1, 1, 1, 1, 1, 1, 1, 1});
  EXPECT_EQ(Counters().edgesInReset, 8U);
  EXPECT_THAT(NewestLog(1), ::testing::ElementsAre("reset"));

  // Both selection lines high: the byte is clocked in but belongs to nobody.
  DlPortWritePortUchar(kData, 0xFF);
  // The data-register write alone ends the reset, before any clock edge.
  EXPECT_FALSE(Controller().InReset());
  Cells({1, 1, 1, 1, 1, 1, 1, 1});
  // All eight 1 bits arrive, but with no receiver selected the byte only counts as unselected and
  // memory keeps ClearDisplay's 0x00.
  EXPECT_EQ(Counters().unselectedBytes, 1U);
  EXPECT_EQ(Controller().Memory(0, 0), 0x00);
  EXPECT_THAT(NewestLog(1), ::testing::ElementsAre("unselected 0xFF"));

  // Data lines turned into inputs: nobody drives the selection lines.
  DlPortWritePortUchar(kData, 0xFB);
  // Control bit 0x20 turns the data lines into inputs; passing it as extra keeps it set through
  // every cell of the byte.
  DlPortWritePortUchar(kControl, 0x20);
  Cells({1, 1, 1, 1, 1, 1, 1, 1}, 0x20);
  EXPECT_EQ(Counters().unselectedBytes, 2U);
  EXPECT_FALSE(Display().Wire().DataDriven());
  EXPECT_EQ(Controller().Memory(0, 0), 0x00);
}

TEST(ContrastTest, FaintAtTheLowestVoltageCrispNearB3MurkyAtTheTop) {
  const emulator::Contrast low = emulator::ContrastForVop(0x80);
  const emulator::Contrast best = emulator::ContrastForVop(0xB3);
  const emulator::Contrast high = emulator::ContrastForVop(0xFF);
  EXPECT_LT(low.lit, 0.3);
  EXPECT_GT(best.lit, 0.85);
  EXPECT_LT(best.unlit, 0.1);
  EXPECT_GT(high.unlit, 0.5);
  EXPECT_GT(best.lit - best.unlit, high.lit - high.unlit);
  EXPECT_GT(best.lit - best.unlit, low.lit - low.unlit);
  double previous = 0;
  // From 0x80 to 0xFF lit never falls as the voltage rises; previous starts at 0 so the first
  // value passes.
  for (int v = 0x80; v <= 0xFF; ++v) {
    const double lit = emulator::ContrastForVop(static_cast<std::uint8_t>(v)).lit;
    EXPECT_GE(lit, previous) << v;
    previous = lit;
  }
  // A Vop never set gives the same contrast as 0xB3.
  EXPECT_EQ(emulator::ContrastForVop(std::nullopt).lit, best.lit);
}

TEST(EmulatorSetupTest, TheSettingOpensOneEmulatedDisplay) {
  {
    const portio::PortSetup setup("emulator");
    ASSERT_NE(setup.Emulator(), nullptr);
    EXPECT_FALSE(setup.NoPortFound());
    portio::ScopedPortBackend installed(setup.Backend());
    InitDisplay();
    EXPECT_EQ(setup.Emulator()->Controller().Mode(), DisplayMode::kNormal);
  }
  // The trace file carries the process id so concurrent runs do not share it.
  const std::string trace = (std::filesystem::temp_directory_path() /
                             ("lcdpanel-emulator-" + std::to_string(::getpid()) + ".txt"))
                                .string();
  {
    // A trace and the emulator together: the 0x21 command reaches the emulator through the
    // combined back end.
    const portio::PortSetup setup("trace:" + trace + ",emulator");
    ASSERT_NE(setup.Emulator(), nullptr);
    portio::ScopedPortBackend installed(setup.Backend());
    SendCommandByte(0x21);
    EXPECT_EQ(setup.Emulator()->Controller().Set(), CommandSet::kParameter);
  }
  // Removes the first trace; a trace alone gives no emulator, and the file it creates is removed
  // too.
  std::filesystem::remove(trace);
  EXPECT_EQ(portio::PortSetup("trace:" + trace).Emulator(), nullptr);
  std::filesystem::remove(trace);

  const std::string missing = "/nonexistent/lcdpanel/parport0";
  const struct {
    const char* setting;
    const char* message;
  } twice[] = {
      {"emulator,emulator", "LCDPANEL_PORT=emulator: the emulated display is named twice;"},
      {"emulator,auto", "LCDPANEL_PORT=auto: the emulated display is named twice (auto takes it"},
      {"auto,emulator", "LCDPANEL_PORT=emulator: the emulated display is named twice (auto"},
  };
  // Each doubled naming must throw PortError instead of opening; the message names the repeated
  // part and asks to name it once.
  for (const auto& t : twice) {
    try {
      const portio::PortSetup setup(t.setting, portio::PortOptions{missing});
      ADD_FAILURE() << t.setting << " opened";
    } catch (const portio::PortError& e) {
      EXPECT_THAT(e.what(), HasSubstr(t.message));
      EXPECT_THAT(e.what(), HasSubstr("Name it once."));
    }
  }
}

// The same corpus replay as the fuzz corpus test, here judged by EmulatorFuzzFailure, whose empty
// text means the seed passed.
TEST(EmulatorFuzzCorpusTest, EverySeedReplaysCleanly) {
  int replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(LCDPANEL_FUZZ_CORPUS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    SCOPED_TRACE(entry.path().filename().string());
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(
        EmulatorFuzzFailure(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "");
    ++replayed;
  }
  EXPECT_GE(replayed, 5);
}

}  // namespace
